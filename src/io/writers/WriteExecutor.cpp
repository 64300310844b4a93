#include "io/writers/WriteExecutor.h"

#include "io/writers/NullValue.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <cstring>

#include "app/Log.h"
#include "dac/DacConnection.h"
#include "dac/MysqlConnection.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

constexpr unsigned kDuplicateKey = 1062;
constexpr unsigned kDeadlock = 1213;
constexpr int kMaxDeadlockRetries = 3;
constexpr int64_t kMessagesPerRaise = 10;  // row messages a raised error carries
constexpr int64_t kDefaultBatchBytes = 16 * 1024 * 1024;
// A run's first group is small, so that the server has rows to work on while the row loop
// fills the next one; each group written cleanly lets the next grow this many times (no
// more: the row loop fills a group while the server writes the one before, and a larger step
// would keep the server waiting), up to the batch size. A group with a rejected row sets it
// back to the first size, so that an error limit stops the run after few more rows.
constexpr int kFirstGroupRows = 1000;
constexpr int kGroupGrowth = 2;

// SQL texts in messages: long batches are cut, the server message is what matters.
std::string ShortSql(std::string_view sql) {
  if (sql.size() <= 2000) return std::string(sql);
  return std::string(sql.substr(0, 2000)) + " ... (" + IntToStr(static_cast<int64_t>(sql.size())) + " bytes)";
}

}  // namespace

void ReopenLostConnection(TDacConnection& connection, const std::string& table) {
  if (connection.Connected()) return;
  try {
    connection.Open();
  } catch (const std::exception& e) {
    throw TConnectionLostError("Can not write table " + table + ": the connection to MySQL server " + connection.Describe() +
                                   " was lost and could not be re-established: " + e.what(),
                               0);
  }
}

TDBWriteExecutor::~TDBWriteExecutor() { JoinSender(); }

void TDBWriteExecutor::JoinSender() {
  if (sender_.joinable()) sender_.join();
  if (mysql_) mysql_->ClearBusy();
}

void TDBWriteExecutor::AttachConnection(TDacConnection* connection) {
  connection_ = connection;
  mysql_ = dynamic_cast<TMysqlConnection*>(connection);
}

MYSQL* TDBWriteExecutor::Handle() const {
  if (!mysql_)
    throw Error("The " + Name() + " write executor needs a MySQL connection" +
                (connection_ ? " (got provider " + connection_->ProviderName() + ")" : std::string(" (none given)")));
  if (!mysql_->Connected()) throw DatabaseError("Not connected to MySQL server " + ServerName(), CR_SERVER_LOST);
  return mysql_->Handle();
}

std::string TDBWriteExecutor::TableName() const { return creator_ ? creator_->GetQualifiedTableName() : "?"; }
std::string TDBWriteExecutor::ServerName() const { return connection_ ? connection_->Describe() : "?"; }

bool TDBWriteExecutor::InsertMode() const {
  TWriteMode m = creator_->Mode();
  return m == TWriteMode::Append || m == TWriteMode::Replace;
}

bool TDBWriteExecutor::IsLostConnection(unsigned code) {
  return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == CR_CONN_HOST_ERROR ||
         code == CR_CONNECTION_ERROR || code == 1927 /* ER_CONNECTION_KILLED */ || code == 1053 /* shutdown */ ||
         code == 2055 /* CR_SERVER_LOST_EXTENDED */;
}

TDBWriteExecutor::ExecResult TDBWriteExecutor::RunSql(std::string_view sql) {
  MYSQL* m = Handle();
  connection_->LogStatement(sql);
  if (mysql_real_query(m, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    unsigned code = mysql_errno(m);
    if (IsLostConnection(code)) {
      inTransaction_ = false;
      mysql_->ThrowLastError(ShortSql(sql));
    }
    ThrowSqlError(ShortSql(sql), mysql_error(m), code);
  }
  ExecResult r;
  if (mysql_field_count(m) > 0) {
    MYSQL_RES* res = mysql_store_result(m);
    if (res) mysql_free_result(res);
  }
  r.affected = static_cast<int64_t>(mysql_affected_rows(m));
  r.warnings = mysql_warning_count(m);
  return r;
}

std::vector<TDBWriteExecutor::Warning> TDBWriteExecutor::ShowWarnings(unsigned limit) {
  MYSQL* m = Handle();
  std::string sql = "SHOW WARNINGS";
  if (limit) sql += " LIMIT " + IntToStr(limit);
  connection_->LogStatement(sql);
  if (mysql_real_query(m, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    unsigned code = mysql_errno(m);
    if (IsLostConnection(code)) mysql_->ThrowLastError(sql);
    ThrowSqlError(sql, mysql_error(m), code);
  }
  std::vector<Warning> out;
  MYSQL_RES* res = mysql_store_result(m);
  if (!res) return out;
  while (MYSQL_ROW row = mysql_fetch_row(res)) {
    Warning w;
    w.level = row[0] ? row[0] : "";
    w.code = row[1] ? static_cast<unsigned>(StrToIntDef(row[1], 0)) : 0;
    w.message = row[2] ? row[2] : "";
    out.push_back(std::move(w));
  }
  mysql_free_result(res);
  return out;
}

void TDBWriteExecutor::Begin() {
  if (inTransaction_) return;
  RunSql("START TRANSACTION");
  inTransaction_ = true;
}

void TDBWriteExecutor::Commit() {
  if (!inTransaction_) return;
  // While rows keep coming the next group's transaction starts with the commit: one round
  // trip less per group.
  RunSql(chain_ ? "COMMIT AND CHAIN" : "COMMIT");
  inTransaction_ = chain_;
}

void TDBWriteExecutor::EndTransaction() {
  if (!inTransaction_) return;
  RunSql("COMMIT");
  inTransaction_ = false;
}

void TDBWriteExecutor::Rollback() {
  if (!inTransaction_) return;
  inTransaction_ = false;
  if (mysql_ && mysql_->Connected()) RunSql("ROLLBACK");
}

void TDBWriteExecutor::Start() {
  if (!creator_) throw Error("TDBWriteExecutor.Start: no statement builder is set");
  if (!connection_) throw Error("TDBWriteExecutor.Start: no connection is set (table " + TableName() + ")");
  creator_->SetConnection(connection_);
  if (!creator_->Prepared()) creator_->Prepare();
  nfields_ = creator_->FieldCount();
  counts_ = {};
  statements_ = 0;
  errorRows_.clear();
  rejected_.clear();
  collectedErrors_.clear();
  rejectedSinceRaise_ = 0;
  JoinSender();
  sending_ = false;
  sent_ = GroupStore{};
  ClearGroup();
  // Converted values may point into a group's values while the group is sent (its buffer
  // changes hands with the group). A string's buffer keeps its place when the string is moved
  // only once it is on the heap, and it never goes back: so both groups start there.
  group_.raw.reserve(256);
  sent_.raw.reserve(256);
  openRow_ = -1;
  openTooLarge_ = -1;
  inTransaction_ = false;
  chain_ = true;
  dead_ = false;
  deadWhy_.clear();
  lostRows_ = lostLogged_ = 0;
  if (mysql_ && mysql_->Connected() && mysql_->InTransaction()) mysql_->Rollback();

  // The server's limits and the session's mode. Single-row statements (replays, one by one)
  // run without IGNORE and rely on strict mode to refuse a value the server would alter; a
  // session that is not strict is made strict for the run (the session only, never global).
  // A connection lost in an earlier run (or found lost now) is reopened once.
  {
    const std::string sql = "select @@session.sql_mode, @@max_allowed_packet";
    MYSQL_RES* res = nullptr;
    for (bool reopened = false;;) {
      if (mysql_ && !mysql_->Connected()) {
        if (reopened) throw DatabaseError("Not connected to MySQL server " + ServerName(), CR_SERVER_LOST);
        reopened = true;
        ReopenLostConnection(*connection_, TableName());
      }
      MYSQL* m = Handle();
      connection_->LogStatement(sql);
      if (mysql_real_query(m, sql.data(), static_cast<unsigned long>(sql.size())) == 0) {
        res = mysql_store_result(m);
        break;
      }
      if (reopened || !IsLostConnection(mysql_errno(m))) mysql_->ThrowLastError(sql);
      connection_->Close();  // lost since the last run: reopened above
    }
    std::string mode;
    if (res) {
      if (MYSQL_ROW row = mysql_fetch_row(res)) {
        mode = row[0] ? row[0] : "";
        maxPacket_ = row[1] ? StrToIntDef(row[1], 0) : 0;
      }
      mysql_free_result(res);
    }
    if (maxPacket_ <= 0) maxPacket_ = 16 * 1024 * 1024;
    // SHOW WARNINGS lists at most max_error_count entries (64 by default); a batch's warnings
    // must all be seen to tell skipped duplicates from refused rows.
    RunSql("set session max_error_count = 65535");
    restoreSqlMode_.clear();
    if (!ContainsText(mode, "STRICT_TRANS_TABLES") && !ContainsText(mode, "STRICT_ALL_TABLES")) {
      restoreSqlMode_ = "set session sql_mode = '" + mode + "'";
      RunSql(mode.empty() ? "set session sql_mode = 'STRICT_ALL_TABLES'"
                          : "set session sql_mode = '" + mode + ",STRICT_ALL_TABLES'");
    }
  }
  batchRows_ = limits_.BatchRows > 0 ? limits_.BatchRows : DefaultBatchRows();
  const int64_t packetCap = std::max<int64_t>(maxPacket_ / 2, 4096);
  batchBytes_ = limits_.BatchBytes > 0 ? std::min(limits_.BatchBytes, packetCap) : std::min(kDefaultBatchBytes, packetCap);
  // A Galera cluster refuses a transaction whose write set exceeds its bounds; a group is one
  // transaction, so it stays within them (bytes: half, for the write set's own overhead).
  if (mysql_) {
    const TMysqlConnection::WriteSetLimits ws = mysql_->ReadWriteSetLimits();
    if (ws.Rows > 0) batchRows_ = static_cast<int>(std::min<int64_t>(batchRows_, ws.Rows));
    if (ws.Bytes > 0) batchBytes_ = std::min(batchBytes_, std::max<int64_t>(ws.Bytes / 2, 4096));
  }
  firstGroupRows_ = RowsRunImmediately() ? batchRows_ : std::min(batchRows_, kFirstGroupRows);
  groupRowsCap_ = firstGroupRows_;
  singleTemplate_ = creator_->StatementTemplate(false);
  // Room for the statement around a row's values: its own text (twice: an update has the key
  // twice, a multi-row head and tail), a few bytes per value (lengths, quotes, conversion
  // calls), and a share of the packet for the protocol.
  int64_t statementText = 0;
  for (const auto& piece : singleTemplate_.Pieces) statementText += static_cast<int64_t>(piece.size());
  const int64_t room = 2 * statementText + 64 * static_cast<int64_t>(nfields_) + std::max<int64_t>(4096, maxPacket_ / 64);
  rowLimit_ = std::max<int64_t>(maxPacket_ - room, 1024);
  StartExecutor();
  started_ = true;
}

void TDBWriteExecutor::BeginRow(int64_t row) {
  // A row whose values stopped arriving (a SetValue of it failed) is forgotten.
  if (openRow_ >= 0) {
    raw_.resize(openRawStart_);
    valueEnds_.resize(openValueStart_);
    valueNull_.resize(openValueStart_);
  }
  openRow_ = row;
  openRawStart_ = raw_.size();
  openValueStart_ = valueEnds_.size();
  openTooLarge_ = -1;
}

void TDBWriteExecutor::SetValue(int64_t row, int i, std::string_view value) {
  if (!started_) throw Error("TDBWriteExecutor.SetValue: the executor was not started (table " + TableName() + ")");
  if (row != openRow_ || i == 0) BeginRow(row);
  const size_t have = valueEnds_.size() - openValueStart_;
  if (i < 0 || static_cast<size_t>(i) >= nfields_)
    throw Error("Row " + IntToStr(row + 1) + ", table " + TableName() + ": no target field at position " + IntToStr(i));
  // Values arrive in field order; a skipped position holds an empty text.
  for (size_t k = have; k < static_cast<size_t>(i); ++k) {
    valueEnds_.push_back(raw_.size());
    valueNull_.push_back(0);
  }
  // A value larger than a statement may carry is not kept: the row is refused when posted.
  if (static_cast<int64_t>(value.size()) > rowLimit_) {
    if (openTooLarge_ < 0 || openTooLarge_ == i) {
      openTooLarge_ = i;
      openTooLargeBytes_ = static_cast<int64_t>(value.size());
    }
    value = std::string_view();
  } else if (openTooLarge_ == i) {
    openTooLarge_ = -1;
  }
  if (static_cast<size_t>(i) < have) {
    // The same field again: only the last value counts. Rare; rebuild the row's tail.
    std::vector<std::string> vals;
    for (size_t k = 0; k < have; ++k) {
      size_t b = openValueStart_ + k == 0 ? 0 : valueEnds_[openValueStart_ + k - 1];
      vals.emplace_back(raw_.data() + b, valueEnds_[openValueStart_ + k] - b);
    }
    vals[static_cast<size_t>(i)] = std::string(value);
    valueNull_[openValueStart_ + static_cast<size_t>(i)] = IsNullValue(value) ? 1 : 0;
    raw_.resize(openRawStart_);
    valueEnds_.resize(openValueStart_);
    for (auto& v : vals) {
      raw_ += v;
      valueEnds_.push_back(raw_.size());
    }
    return;
  }
  raw_.append(value.data(), value.size());
  valueEnds_.push_back(raw_.size());
  valueNull_.push_back(IsNullValue(value) ? 1 : 0);
}

void TDBWriteExecutor::PostRow(int64_t row) {
  if (!started_) throw Error("TDBWriteExecutor.PostRow: the executor was not started (table " + TableName() + ")");
  if (row != openRow_) BeginRow(row);
  while (valueEnds_.size() - openValueStart_ < nfields_) {
    valueEnds_.push_back(raw_.size());
    valueNull_.push_back(0);
  }
  auto rejectIfDead = [&] {
    if (!dead_) return;
    // Nothing more reaches the server in this run: the row is rejected with its values.
    groupRowNumbers_.push_back(row);
    openRow_ = -1;
    LoseGroup(deadWhy_);
    ClearGroup();
    RaisePending();
  };
  rejectIfDead();
  if (openTooLarge_ >= 0) {
    const size_t field = static_cast<size_t>(openTooLarge_);
    const int64_t bytes = openTooLargeBytes_;
    raw_.resize(openRawStart_);
    valueEnds_.resize(openValueStart_);
    valueNull_.resize(openValueStart_);
    openRow_ = -1;
    openTooLarge_ = -1;
    ++counts_.Rejected;
    ThrowRowError(row, Error(TooLargeText(field, bytes, bytes)));
  }
  if (!RowsRunImmediately() && GroupRows() > 0) {
    // A large row that might not fit beside the rows waiting goes in a statement of its own:
    // written as literals its values take at most twice their bytes.
    const int64_t rowBytes = static_cast<int64_t>(raw_.size() - openRawStart_);
    if (PendingBytes() + 2 * rowBytes + 64 * static_cast<int64_t>(nfields_) > rowLimit_) {
      FlushBeforeOpenRow();
      rejectIfDead();
    }
  }
  groupRowNumbers_.push_back(row);
  openRow_ = -1;
  const size_t index = groupRowNumbers_.size() - 1;
  try {
    AddRow(index);
  } catch (const TRowsRejectedError&) {
    throw;
  } catch (const std::exception& e) {
    if (GroupRows() == index + 1 && GroupRowNumber(index) == row) {
      // The row is not stored: forget it and report it with its place.
      DropLastGroupRow();
    }
    ++counts_.Rejected;
    ThrowRowError(row, e);
  }
  if (RowsRunImmediately()) {
    if (static_cast<int>(GroupRows()) >= batchRows_) CommitRunRows();
  } else if (static_cast<int>(GroupRows()) >= groupRowsCap_ || PendingBytes() >= batchBytes_) {
    FlushGroup();
  }
  RaisePending();
}

void TDBWriteExecutor::ThrowRowError(int64_t row, const std::exception& e) {
  std::string msg = "Row " + IntToStr(row + 1) + ", table " + TableName() + ": " + e.what();
  if (rejectedSinceRaise_ > 0) {
    // Rows of an earlier batch rejected on the way: the caller takes them with
    // TakeRejectedRows like those of any failure; their messages go with this one.
    msg += "\r\n" + IntToStr(rejectedSinceRaise_) + " more rows of table " + TableName() + " not written:\r\n" +
           collectedErrors_;
    collectedErrors_.clear();
    rejectedSinceRaise_ = 0;
  }
  if (const auto* db = dynamic_cast<const DatabaseError*>(&e)) throw DatabaseError(msg, db->ServerCode());
  throw Error(msg);
}

void TDBWriteExecutor::FlushBeforeOpenRow() {
  // The open row's values are set aside while the group goes, then become the first row of
  // the next group.
  std::string rowRaw(raw_, openRawStart_);
  std::vector<size_t> ends;
  for (size_t k = openValueStart_; k < valueEnds_.size(); ++k) ends.push_back(valueEnds_[k] - openRawStart_);
  std::vector<char> nulls(valueNull_.begin() + static_cast<std::ptrdiff_t>(openValueStart_), valueNull_.end());
  const int64_t row = openRow_;
  raw_.resize(openRawStart_);
  valueEnds_.resize(openValueStart_);
  valueNull_.resize(openValueStart_);
  openRow_ = -1;
  struct Back {
    TDBWriteExecutor* self;
    std::string& rowRaw;
    std::vector<size_t>& ends;
    std::vector<char>& nulls;
    int64_t row;
    ~Back() {
      self->openRow_ = row;
      self->openRawStart_ = self->raw_.size();
      self->openValueStart_ = self->valueEnds_.size();
      self->raw_ += rowRaw;
      for (size_t e : ends) self->valueEnds_.push_back(self->openRawStart_ + e);
      self->valueNull_.insert(self->valueNull_.end(), nulls.begin(), nulls.end());
    }
  } back{this, rowRaw, ends, nulls, row};
  FlushGroup();
}

void TDBWriteExecutor::Finish() {
  if (!started_) return;
  started_ = false;
  struct Restore {
    TDBWriteExecutor* self;
    ~Restore() {
      if (!self->restoreSqlMode_.empty()) {
        try {
          if (self->mysql_ && self->mysql_->Connected()) self->RunSql(self->restoreSqlMode_);
        } catch (const std::exception& e) {
          TLog::Global().Error(std::string("Could not restore the session's sql_mode: ") + e.what());
        }
        self->restoreSqlMode_.clear();
      }
    }
  } restore{this};
  WritePending();
  LogLostSummary();
  RaisePending();
}

void TDBWriteExecutor::WritePending() {
  // The last commits of the run (or of this flush) leave no transaction open.
  chain_ = false;
  struct Chain {
    bool& chain;
    ~Chain() { chain = true; }
  } chainAgain{chain_};
  if (RowsRunImmediately()) {
    if (dead_)
      LoseGroup(deadWhy_);
    else
      CommitRunRows();
    ClearGroup();
  } else {
    FlushGroup();
    CompleteSentGroup();
    if (dead_) {
      LoseGroup(deadWhy_);  // what the group in flight left
      ClearGroup();
    }
  }
  // Every row is committed; a transaction a commit before began holds nothing. A failure to
  // end it loses no row (a lost connection ends it too).
  if (!dead_ && inTransaction_) {
    try {
      EndTransaction();
    } catch (const DatabaseError& e) {
      inTransaction_ = false;
      TLog::Global().Debug(std::string("Ending the empty transaction after the last group: ") + e.what());
    }
  }
}

void TDBWriteExecutor::Flush() {
  if (!started_) return;
  WritePending();
  RaisePending();
}

void TDBWriteExecutor::CommitRunRows() {
  Commit();
  counts_.Written += static_cast<int64_t>(GroupRows());
  ClearGroup();
}

void TDBWriteExecutor::RaisePending() {
  if (rejectedSinceRaise_ > 0 || dead_) ThrowRejected();
}

void TDBWriteExecutor::LogLostSummary() {
  if (lostRows_ > lostLogged_)
    TLog::Global().Error("In all " + IntToStr(lostRows_) + " rows of table " + TableName() + " were lost in this run (" +
                         IntToStr(lostRows_ - lostLogged_) + " after the first loss" +
                         (dead_ ? "; the connection to MySQL server " + ServerName() + " could not be re-established: " + deadWhy_
                                : std::string()) +
                         ")");
}

void TDBWriteExecutor::Abort() {
  if (!started_) return;
  started_ = false;
  // The group in flight was sent before the failure: it is completed like any sent group (its
  // rejected rows are kept for TakeRejectedRows); only the group being filled is dropped.
  try {
    CompleteSentGroup();
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("TDBWriteExecutor.Abort, table ") + TableName() + ": " + e.what());
  }
  chain_ = false;
  try {
    if (RowsRunImmediately() && dead_)
      LoseGroup(deadWhy_);
    else if (RowsRunImmediately())
      CommitRunRows();  // rows already run stay, as they would have with their group
    Rollback();  // the group being filled, or the empty transaction the last commit began
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("TDBWriteExecutor.Abort, table ") + TableName() + ": " + e.what());
  }
  ClearGroup();
  LogLostSummary();
  if (!restoreSqlMode_.empty() && mysql_ && mysql_->Connected()) {
    try {
      RunSql(restoreSqlMode_);
    } catch (...) {
    }
  }
  restoreSqlMode_.clear();
}

std::vector<TRejectedRow> TDBWriteExecutor::TakeRejectedRows() {
  std::vector<TRejectedRow> out(rejected_.begin() + static_cast<std::ptrdiff_t>(std::min(rejectedReported_, rejected_.size())),
                                rejected_.end());
  rejectedReported_ = rejected_.size();
  return out;
}

const std::vector<std::string_view>& TDBWriteExecutor::RowValues(size_t index) {
  rowViews_.resize(nfields_);
  for (size_t f = 0; f < nfields_; ++f) rowViews_[f] = RowValue(index, f);
  return rowViews_;
}

std::string_view TDBWriteExecutor::RowValue(size_t index, size_t field) const {
  const size_t k = index * nfields_ + field;
  if (valueNull_[k]) return NullValue();
  const size_t b = k == 0 ? 0 : valueEnds_[k - 1];
  return std::string_view(raw_.data() + b, valueEnds_[k] - b);
}

void TDBWriteExecutor::ClearGroup() {
  raw_.clear();
  valueEnds_.clear();
  valueNull_.clear();
  groupRowNumbers_.clear();
  openRow_ = -1;
  openRawStart_ = openValueStart_ = 0;
  ClearExecutorGroup();
}

void TDBWriteExecutor::RowStatement(std::string& sql, size_t index) {
  sql.clear();
  creator_->FillTemplate(sql, singleTemplate_, RowValues(index));
}

std::string TDBWriteExecutor::ValueListOf(size_t index) {
  std::string out;
  try {
    const auto& vals = RowValues(index);
    for (size_t f = 0; f < nfields_; ++f) {
      if (f) out += ',';
      creator_->AppendValueExpr(out, f, vals[f]);
    }
  } catch (const std::exception&) {
    return "";
  }
  return out;
}

void TDBWriteExecutor::Reject(size_t index, const std::string& message) {
  if (rejectedSinceRaise_ == 0) errorRows_.clear();
  TRejectedRow r;
  r.Row = GroupRowNumber(index);
  const auto& vals = RowValues(index);
  r.Values.assign(vals.begin(), vals.end());
  r.ValueList = ValueListOf(index);
  r.Message = message;
  errorRows_ += "\r\n" + r.ValueList;
  // The raised error names the first rows; each row keeps its own message.
  if (rejectedSinceRaise_ < kMessagesPerRaise) collectedErrors_ += message + "\r\n";
  rejected_.push_back(std::move(r));
  ++rejectedSinceRaise_;
  ++counts_.Rejected;
  groupRowsCap_ = firstGroupRows_;
}

void TDBWriteExecutor::ThrowRejected() {
  const int64_t n = rejectedSinceRaise_;
  std::string more;
  if (n > kMessagesPerRaise) more = "... and " + IntToStr(n - kMessagesPerRaise) + " more rows\r\n";
  if (dead_) {
    std::string rows;
    if (n > 0) {
      const TRejectedRow& first = rejected_[rejected_.size() - static_cast<size_t>(n)];
      rows = n == 1 ? "row " + IntToStr(first.Row + 1) + " was"
                    : IntToStr(n) + " rows (" + IntToStr(first.Row + 1) + " to " + IntToStr(rejected_.back().Row + 1) + ") were";
    }
    std::string msg = "Writing table " + TableName() + " stopped: the connection to MySQL server " + ServerName() +
                      " was lost and could not be re-established: " + deadWhy_ +
                      (rows.empty() ? std::string() : "\r\n" + rows + " not written:\r\n" + collectedErrors_ + more);
    collectedErrors_.clear();
    rejectedSinceRaise_ = 0;
    throw TConnectionLostError(msg, n);
  }
  std::string msg = IntToStr(n) + (n == 1 ? " row" : " rows") + " of table " + TableName() + " not written (MySQL server " +
                    ServerName() + "):\r\n" + collectedErrors_ + more;
  collectedErrors_.clear();
  rejectedSinceRaise_ = 0;
  rejectedReported_ = std::min(rejectedReported_, rejected_.size());
  throw TRowsRejectedError(msg, n);
}

std::string TDBWriteExecutor::TooLargeText(size_t field, int64_t valueBytes, int64_t statementBytes) const {
  const std::string name = field < nfields_ ? creator_->Field(field).Name : "?";
  std::string text = "field " + name + " holds " + IntToStr(valueBytes) + " bytes";
  if (statementBytes > valueBytes) text += "; the row's statement would take " + IntToStr(statementBytes) + " bytes";
  const int64_t size = std::max(valueBytes, statementBytes);
  if (size > maxPacket_)
    return text + ", more than the " + IntToStr(maxPacket_) + " the server accepts in one statement (max_allowed_packet)";
  return text + ", more than the " + IntToStr(rowLimit_) + " that fit in one statement to this server (max_allowed_packet " +
         IntToStr(maxPacket_) + " less room for the statement)";
}

void TDBWriteExecutor::CheckRowFits(size_t index, int64_t statementBytes) {
  if (statementBytes <= rowLimit_) return;
  size_t largest = 0;
  int64_t bytes = -1;
  for (size_t f = 0; f < nfields_; ++f) {
    const int64_t b = static_cast<int64_t>(RowValue(index, f).size());
    if (b > bytes) {
      bytes = b;
      largest = f;
    }
  }
  throw Error(TooLargeText(largest, bytes, statementBytes));
}

void TDBWriteExecutor::LogSkipped(int64_t skipped, const std::vector<Warning>& warnings) {
  if (skipped <= 0) return;
  std::string msg = "Skipped " + IntToStr(skipped) + " rows of " + TableName() + " that collide with existing keys";
  if (!warnings.empty()) {
    msg += " (";
    for (size_t k = 0; k < warnings.size() && k < 3; ++k) msg += (k ? "; " : "") + warnings[k].message;
    if (static_cast<int64_t>(warnings.size()) < skipped || warnings.size() > 3) msg += "; ...";
    msg += ")";
  }
  TLog::Global().Info(msg);
}

bool TDBWriteExecutor::Reconnect(std::string& why) {
  if (dead_) {
    why = deadWhy_;
    return false;
  }
  try {
    inTransaction_ = false;
    connection_->Open();
    if (!restoreSqlMode_.empty()) RunSql("set session sql_mode = concat(@@session.sql_mode, ',STRICT_ALL_TABLES')");
    Reconnected();
    TLog::Global().Info("Reconnected to MySQL server " + ServerName() + " to write table " + TableName() +
                        "; replaying " + IntToStr(static_cast<int64_t>(GroupRows())) + " uncommitted rows");
    return true;
  } catch (const std::exception& e) {
    why = e.what();
    dead_ = true;
    deadWhy_ = why;
    return false;
  }
}

void TDBWriteExecutor::LoseGroup(const std::string& why) {
  if (GroupRows() == 0) return;
  const int64_t n = static_cast<int64_t>(GroupRows());
  const std::string range = "rows " + IntToStr(GroupRowNumber(0) + 1) + " to " + IntToStr(GroupRowNumber(GroupRows() - 1) + 1);
  // One line per run: later losses are summed up when the run ends (LogLostSummary).
  if (lostRows_ == 0) {
    TLog::Global().Error("Lost " + range + " of table " + TableName() + ": the connection to MySQL server " + ServerName() +
                         " ended before they were committed: " + why);
    lostLogged_ = n;
  }
  lostRows_ += n;
  const std::string message = dead_ ? "was not written to table " + TableName() + ": the connection to MySQL server " +
                                          ServerName() + " was lost and could not be re-established: " + deadWhy_
                                    : "was not written to table " + TableName() + ": the connection to MySQL server " +
                                          ServerName() + " was lost before the row was committed (" + range +
                                          " of this run were lost): " + why;
  for (size_t k = 0; k < GroupRows(); ++k) Reject(k, "Row " + IntToStr(GroupRowNumber(k) + 1) + " " + message);
}

TDBWriteExecutor::GroupFailure TDBWriteExecutor::OnGroupFailure(const DatabaseError& e, int& deadlocks,
                                                                 bool& reconnected) {
  const unsigned code = e.ServerCode();
  if (code == kDeadlock && ++deadlocks <= kMaxDeadlockRetries) {
    inTransaction_ = false;  // the server rolled the transaction back
    TLog::Global().Info("Deadlock writing table " + TableName() + "; the rows are written again");
    return GroupFailure::Retry;
  }
  if (IsLostConnection(code) || !mysql_->Connected()) {
    std::string why;
    if (!reconnected && Reconnect(why)) {
      reconnected = true;
      return GroupFailure::Retry;
    }
    LoseGroup(std::string(e.what()) + (why.empty() ? "" : "; reconnecting failed: " + why));
    return GroupFailure::Lost;
  }
  try {
    Rollback();
  } catch (const DatabaseError& rollback) {
    TLog::Global().Debug(std::string("Rollback after a failed write: ") + rollback.what());
  }
  inTransaction_ = false;
  return GroupFailure::Other;
}

void TDBWriteExecutor::FlushGroup() {
  if (GroupRows() == 0) return;
  // The group that follows may be larger; a row of the group in flight rejected when it is
  // completed sets it back (Reject).
  groupRowsCap_ = static_cast<int>(std::min<int64_t>(batchRows_, static_cast<int64_t>(groupRowsCap_) * kGroupGrowth));
  if (SendsInBackground()) CompleteSentGroup();
  if (dead_) {
    // The connection is gone for this run: the group is not sent.
    LoseGroup(deadWhy_);
    ClearGroup();
    return;
  }
  if (SendsInBackground()) {
    SendGroupInBackground();
    return;
  }
  WriteGroup(nullptr);
}

void TDBWriteExecutor::SwapGroups() {
  std::swap(group_, sent_);
  SwapExecutorGroups();
}

void TDBWriteExecutor::SendGroupInBackground() {
  // The rows of the group are complete (no row is open): bind them, hand them over, and let
  // the row loop fill the other group.
  const bool begin = !inTransaction_;
  MYSQL* m = nullptr;
  try {
    m = Handle();
    if (begin) connection_->LogStatement("START TRANSACTION");
    PrepareSend();
  } catch (const DatabaseError&) {
    WriteGroup(nullptr);  // not connected, or the group could not be bound: the usual way
    return;
  }
  SwapGroups();
  openRow_ = -1;
  openRawStart_ = openValueStart_ = 0;
  ClearGroup();  // the other group is empty already; this resets its own form as well
  sendOutcome_ = SendOutcome{};
  sendOutcome_.open = !begin;
  sending_ = true;
  mysql_->SetBusy("sending a batch of table " + TableName());
  const bool chain = chain_;
  sendOutcome_.chained = chain;
  sender_ = std::thread([this, m, begin, chain] {
    SendOutcome& o = sendOutcome_;
    auto query = [&](const char* sql) {
      if (mysql_real_query(m, sql, static_cast<unsigned long>(std::strlen(sql))) != 0)
        ThrowSqlError(sql, mysql_error(m), mysql_errno(m));
    };
    try {
      if (begin) {
        query("START TRANSACTION");
        o.open = true;
      }
      o.result = SendPrepared();
      o.executed = true;
      if (o.result.warnings == 0) {
        query(chain ? "COMMIT AND CHAIN" : "COMMIT");  // see Commit
        o.open = chain;
        o.committed = true;
      }
    } catch (...) {
      o.error = std::current_exception();
    }
  });
}

void TDBWriteExecutor::CompleteSentGroup() {
  if (!sending_) return;
  JoinSender();
  sending_ = false;
  if (sendOutcome_.committed) connection_->LogStatement(sendOutcome_.chained ? "COMMIT AND CHAIN" : "COMMIT");
  // The group in flight becomes the current one for the time of its completion; the row
  // being filled, if any, is set aside with its group.
  const int64_t openRow = openRow_;
  const size_t openRawStart = openRawStart_, openValueStart = openValueStart_;
  SwapGroups();
  struct Back {
    TDBWriteExecutor* self;
    int64_t openRow;
    size_t openRawStart, openValueStart;
    ~Back() {
      self->ClearGroup();  // completed (or failed beyond repair): its rows are done with
      self->SwapGroups();
      self->openRow_ = openRow;
      self->openRawStart_ = openRawStart;
      self->openValueStart_ = openValueStart;
    }
  } back{this, openRow, openRawStart, openValueStart};
  SendOutcome outcome = std::move(sendOutcome_);
  sendOutcome_ = SendOutcome{};
  WriteGroup(&outcome);
}

void TDBWriteExecutor::WriteGroup(SendOutcome* first) {
  if (GroupRows() == 0) return;
  int deadlocks = 0;
  bool reconnected = false;
  const int64_t rows = static_cast<int64_t>(GroupRows());
  for (;;) {
    try {
      ExecResult r;
      bool committed = false;
      if (first) {
        // The first attempt was made on the sender thread.
        SendOutcome o = std::move(*first);
        first = nullptr;
        inTransaction_ = o.open;
        if (o.executed) ++statements_;
        if (o.error) std::rethrow_exception(o.error);
        r = o.result;
        committed = o.committed;
      } else {
        Begin();
        r = ExecuteGroup();
        ++statements_;
      }
      if (r.warnings == 0) {
        if (!committed) Commit();
        if (InsertMode()) {
          counts_.Written += r.affected;
          counts_.Skipped += rows - r.affected;
        } else {
          counts_.Written += rows;
        }
        break;
      }
      // With IGNORE a skipped duplicate leaves exactly one warning (1062) and no row. A row a
      // CHECK constraint or a foreign key refused leaves a warning and no row too, so the
      // batch counts as skipped duplicates only when every warning is a 1062; anything else
      // is written again row by row, where the refused rows are named.
      std::vector<Warning> w = ShowWarnings();
      if (InsertMode() && static_cast<int64_t>(r.warnings) == rows - r.affected && w.size() == r.warnings &&
          std::all_of(w.begin(), w.end(), [](const Warning& x) { return x.code == kDuplicateKey; })) {
        Commit();
        counts_.Written += r.affected;
        counts_.Skipped += rows - r.affected;
        w.resize(std::min<size_t>(w.size(), 3));
        LogSkipped(rows - r.affected, w);
        break;
      }
      bool onlyNotes = w.size() == r.warnings;
      for (const auto& x : w)
        if (!SameText(x.level, "Note")) onlyNotes = false;
      if (onlyNotes) {
        Commit();
        counts_.Written += InsertMode() ? r.affected : rows;
        break;
      }
      // Rows the server altered: none of the batch stays; each row is written again alone,
      // where strict mode refuses what would be altered.
      Rollback();
      ReplayRowsSingly();
      break;
    } catch (const DatabaseError& e) {
      const GroupFailure f = OnGroupFailure(e, deadlocks, reconnected);
      if (f == GroupFailure::Retry) continue;
      if (f == GroupFailure::Other) ReplayRowsSingly();
      break;
    }
  }
  ClearGroup();
}

void TDBWriteExecutor::ReplayRowsSingly() {
  int deadlocks = 0;
  bool reconnected = false;
  for (;;) {
    int64_t written = 0, skipped = 0;
    std::vector<std::pair<size_t, std::string>> rejects;
    try {
      Begin();
      for (size_t k = 0; k < GroupRows(); ++k) {
        RowStatement(stmtScratch_, k);
        if (static_cast<int64_t>(stmtScratch_.size()) > rowLimit_) {
          // Written as literals the row is larger than a statement may be: it is not sent.
          try {
            CheckRowFits(k, static_cast<int64_t>(stmtScratch_.size()));
          } catch (const Error& e) {
            rejects.emplace_back(k, "Row " + IntToStr(GroupRowNumber(k) + 1) + ", table " + TableName() + ": " + e.what());
          }
          continue;
        }
        RunSql("SAVEPOINT vt_row");
        try {
          ExecResult r = RunSql(stmtScratch_);
          ++statements_;
          if (r.warnings > 0) {
            std::vector<Warning> w = ShowWarnings();
            std::string text;
            for (const auto& x : w)
              if (!SameText(x.level, "Note")) text += (text.empty() ? "" : "\r\n") + x.level + " " + IntToStr(x.code) + ": " + x.message;
            if (!text.empty()) {
              RunSql("ROLLBACK TO SAVEPOINT vt_row");
              rejects.emplace_back(k, ShortSql(stmtScratch_) + "\r\n" + text);
              continue;
            }
          }
          ++written;
        } catch (const DatabaseError& e) {
          if (e.ServerCode() == kDuplicateKey && InsertMode()) {
            ++skipped;
            continue;
          }
          if (e.ServerCode() == kDeadlock || IsLostConnection(e.ServerCode()) || !mysql_->Connected()) throw;
          rejects.emplace_back(k, "Row " + IntToStr(GroupRowNumber(k) + 1) + " of table " + TableName() + ": " + e.what());
        }
      }
      Commit();
      counts_.Written += written;
      counts_.Skipped += skipped;
      if (skipped) LogSkipped(skipped, {});
      for (auto& [k, msg] : rejects) Reject(k, msg);
      return;
    } catch (const DatabaseError& e) {
      const GroupFailure f = OnGroupFailure(e, deadlocks, reconnected);
      if (f == GroupFailure::Retry) continue;
      if (f == GroupFailure::Other)
        for (size_t k = 0; k < GroupRows(); ++k) Reject(k, e.what());
      return;
    }
  }
}

}  // namespace veltrastor

namespace veltrastor {

void TDBWriteExecutor::DropLastGroupRow() {
  if (groupRowNumbers_.empty()) return;
  const size_t k = (groupRowNumbers_.size() - 1) * nfields_;
  raw_.resize(k == 0 ? 0 : valueEnds_[k - 1]);
  valueEnds_.resize(k);
  valueNull_.resize(k);
  groupRowNumbers_.pop_back();
}

}  // namespace veltrastor
