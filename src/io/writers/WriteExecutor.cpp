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
constexpr int64_t kDefaultBatchBytes = 16 * 1024 * 1024;

// SQL texts in messages: long batches are cut, the server message is what matters.
std::string ShortSql(std::string_view sql) {
  if (sql.size() <= 2000) return std::string(sql);
  return std::string(sql.substr(0, 2000)) + " ... (" + IntToStr(static_cast<int64_t>(sql.size())) + " bytes)";
}

}  // namespace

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
  openRow_ = -1;
  inTransaction_ = false;
  if (mysql_ && mysql_->InTransaction()) mysql_->Rollback();

  // The server's limits and the session's mode. Single-row statements (replays, one by one)
  // run without IGNORE and rely on strict mode to refuse a value the server would alter; a
  // session that is not strict is made strict for the run (the session only, never global).
  {
    MYSQL* m = Handle();
    const std::string sql = "select @@session.sql_mode, @@max_allowed_packet";
    connection_->LogStatement(sql);
    if (mysql_real_query(m, sql.data(), static_cast<unsigned long>(sql.size())) != 0)
      ThrowSqlError(sql, mysql_error(m), mysql_errno(m));
    MYSQL_RES* res = mysql_store_result(m);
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
  singleTemplate_ = creator_->StatementTemplate(false);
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
    if (const auto* db = dynamic_cast<const DatabaseError*>(&e))
      throw DatabaseError("Row " + IntToStr(row + 1) + ", table " + TableName() + ": " + e.what(), db->ServerCode());
    throw Error("Row " + IntToStr(row + 1) + ", table " + TableName() + ": " + e.what());
  }
  if (RowsRunImmediately()) {
    if (static_cast<int>(GroupRows()) >= batchRows_) {
      Commit();
      ClearGroup();
    }
  } else if (static_cast<int>(GroupRows()) >= batchRows_ || PendingBytes() >= batchBytes_) {
    FlushGroup();
  }
  if (rejectedSinceRaise_ > 0) ThrowRejected();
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
  if (RowsRunImmediately()) {
    Commit();
    ClearGroup();
  } else {
    FlushGroup();
    CompleteSentGroup();
  }
  if (rejectedSinceRaise_ > 0) ThrowRejected();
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
  try {
    if (RowsRunImmediately())
      Commit();  // rows already run stay, as they would have with their group
    else
      Rollback();
  } catch (const std::exception& e) {
    TLog::Global().Error(std::string("TDBWriteExecutor.Abort, table ") + TableName() + ": " + e.what());
  }
  ClearGroup();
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
  collectedErrors_ += message + "\r\n";
  rejected_.push_back(std::move(r));
  ++rejectedSinceRaise_;
  ++counts_.Rejected;
}

void TDBWriteExecutor::ThrowRejected() {
  const int64_t n = rejectedSinceRaise_;
  std::string msg = IntToStr(n) + (n == 1 ? " row" : " rows") + " of table " + TableName() + " not written (MySQL server " +
                    ServerName() + "):\r\n" + collectedErrors_;
  collectedErrors_.clear();
  rejectedSinceRaise_ = 0;
  rejectedReported_ = std::min(rejectedReported_, rejected_.size());
  throw TRowsRejectedError(msg, n);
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
    return false;
  }
}

void TDBWriteExecutor::LoseGroup(const std::string& why) {
  if (GroupRows() == 0) return;
  const std::string range = "rows " + IntToStr(GroupRowNumber(0) + 1) + " to " + IntToStr(GroupRowNumber(GroupRows() - 1) + 1);
  TLog::Global().Error("Lost " + range + " of table " + TableName() + ": the connection to MySQL server " + ServerName() +
                       " ended before they were committed: " + why);
  for (size_t k = 0; k < GroupRows(); ++k)
    Reject(k, "Row " + IntToStr(GroupRowNumber(k) + 1) + " was not written to table " + TableName() +
                  ": the connection to MySQL server " + ServerName() + " was lost before the row was committed (" +
                  range + " of this run were lost): " + why);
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
  if (SendsInBackground()) {
    CompleteSentGroup();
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
  sender_ = std::thread([this, m, begin] {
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
        query("COMMIT");
        o.open = false;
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
  if (sendOutcome_.committed) connection_->LogStatement("COMMIT");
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
