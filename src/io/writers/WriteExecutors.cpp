// The concrete write executors (see WriteExecutor.h for what they share).
#include <mysql.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "app/Log.h"
#include "dac/DacConnection.h"
#include "dac/MysqlConnection.h"
#include "db/DBHelper.h"
#include "io/writers/WriteExecutor.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

constexpr unsigned kDuplicateKey = 1062;
constexpr unsigned kDeadlock = 1213;

// ---------------------------------------------------------------------------------------------
// values_array: rows become literals in one multi-row statement, written straight into the
// statement buffer.

class ValuesArrayExecutor : public TDBWriteExecutor {
 public:
  std::string Name() const override { return "values_array"; }

 protected:
  int DefaultBatchRows() const override { return 1000; }
  void StartExecutor() override {
    head_ = creator_->MultiRowHead(true);
    tail_ = creator_->MultiRowTail();
    sql_.reserve(static_cast<size_t>(std::min<int64_t>(batchBytes_ + 65536, 64 << 20)));
    ClearExecutorGroup();
  }
  void AddRow(size_t index) override {
    const size_t start = sql_.size();
    try {
      sql_ += "\r\n (";
      const auto& vals = RowValues(index);
      std::string_view out;
      for (size_t f = 0; f < vals.size(); ++f) {
        if (f) sql_ += ',';
        TValueKind k = creator_->ConvertValue(f, vals[f], scratch_, out);
        creator_->AppendConverted(sql_, f, k, out);
      }
      sql_ += ") ,";
      CheckRowFits(index, static_cast<int64_t>(sql_.size() - start + head_.size() + tail_.size()));
    } catch (...) {
      sql_.resize(start);
      throw;
    }
  }
  int64_t PendingBytes() const override { return static_cast<int64_t>(sql_.size()); }
  ExecResult ExecuteGroup() override {
    if (!finalized_) {
      sql_.pop_back();  // the last row's comma
      sql_ += tail_;
      finalized_ = true;
    }
    return RunSql(sql_);
  }
  void ClearExecutorGroup() override {
    sql_.assign(head_);
    finalized_ = false;
  }

 private:
  std::string head_, tail_, sql_, scratch_;
  bool finalized_ = false;
};

// ---------------------------------------------------------------------------------------------
// Converted values of a group, for executors that bind parameters: per field a column of
// offsets, lengths and NULL indicators, so that a batch binds each field's lengths and
// indicators as they stand and makes its pointers in one pass. A value the conversion left as
// it was stored in the group (most values) is not copied: its offset is into the group's
// values (marked kInGroup), whose buffer the caller hands to Pointers and At. Other values
// are copied into `data`, back to back.

class ConvertedRows {
 public:
  static constexpr size_t kInGroup = ~(~size_t(0) >> 1);  // the offset is into the group's values

  std::string data;

  struct Column {
    std::vector<size_t> offsets;
    std::vector<unsigned long> lens;
    std::vector<char> inds;   // STMT_INDICATOR_NULL or STMT_INDICATOR_NONE
    std::vector<char*> ptrs;  // made by Pointers
  };

  void SetFieldCount(size_t nfields) {
    nfields_ = nfields;
    cols_.assign(nfields, Column{});
    Clear();
  }
  void Clear() {
    data.clear();
    for (auto& c : cols_) {
      c.offsets.clear();
      c.lens.clear();
      c.inds.clear();
    }
    rowStarts_.clear();
    values_ = 0;
    bytes_ = 0;
  }
  size_t ValueCount() const { return values_; }
  // The bytes of every value (copied or not).
  int64_t Bytes() const { return bytes_; }
  // Keeps the first `values` values; `values` is a row's first value.
  void Truncate(size_t values) {
    if (values >= values_) return;
    const size_t row = values / nfields_;
    if (row < rowStarts_.size()) {
      data.resize(rowStarts_[row].data);
      bytes_ = rowStarts_[row].bytes;
      rowStarts_.resize(row);
    }
    for (auto& c : cols_) {
      c.offsets.resize(row);
      c.lens.resize(row);
      c.inds.resize(row);
    }
    values_ = values;
  }
  // The bytes values [first, end) take; `first` is a row's first value.
  int64_t BytesFrom(size_t first) const {
    const size_t row = first / nfields_;
    return first < values_ && row < rowStarts_.size() ? bytes_ - rowStarts_[row].bytes : 0;
  }
  // The next value, of field f (ValueCount() % fields). A text that lies within `group` (the
  // group's stored values; null: none) is kept as its place there.
  void Add(size_t f, TValueKind kind, std::string_view text, const std::string* group) {
    if (f == 0) rowStarts_.push_back({data.size(), bytes_});
    Column& c = cols_[f];
    if (kind == TValueKind::Null) {
      c.offsets.push_back(data.size());
      c.lens.push_back(0);
      c.inds.push_back(STMT_INDICATOR_NULL);
    } else {
      const std::less_equal<const char*> le;
      if (group && le(group->data(), text.data()) && le(text.data() + text.size(), group->data() + group->size())) {
        c.offsets.push_back(static_cast<size_t>(text.data() - group->data()) | kInGroup);
      } else {
        c.offsets.push_back(data.size());
        data.append(text.data(), text.size());
      }
      c.lens.push_back(static_cast<unsigned long>(text.size()));
      c.inds.push_back(STMT_INDICATOR_NONE);
      bytes_ += static_cast<int64_t>(text.size());
    }
    ++values_;
  }
  Column& Field(size_t f) { return cols_[f]; }
  // Where row r's value of field f is, `group` being the group's stored values now.
  char* At(size_t f, size_t r, const char* group) {
    const size_t off = cols_[f].offsets[r];
    return (off & kInGroup) ? const_cast<char*>(group) + (off & ~kInGroup) : data.data() + off;
  }
  // Field f's column with the pointers of rows [first, first + count) made.
  Column& Pointers(size_t f, size_t first, size_t count, const char* group) {
    Column& c = cols_[f];
    c.ptrs.resize(count);
    char* base = data.data();
    char* in = const_cast<char*>(group);
    const size_t* off = c.offsets.data() + first;
    for (size_t r = 0; r < count; ++r)
      c.ptrs[r] = (off[r] & kInGroup) ? in + (off[r] & ~kInGroup) : base + off[r];
    return c;
  }

 private:
  struct RowStart {
    size_t data;
    int64_t bytes;
  };

  size_t nfields_ = 0;
  size_t values_ = 0;
  int64_t bytes_ = 0;
  std::vector<Column> cols_;
  std::vector<RowStart> rowStarts_;  // data size and bytes before each row
};

// Converts a row's values into `rows`; values left as they are stay in `group` (may be null).
void ConvertRow(TSqlCreator& creator, const std::vector<std::string_view>& vals, ConvertedRows& rows,
                std::string& scratch, const std::string* group) {
  const size_t start = rows.ValueCount();
  try {
    std::string_view out;
    for (size_t f = 0; f < vals.size(); ++f) {
      TValueKind k = creator.ConvertValue(f, vals[f], scratch, out);
      rows.Add(f, k, out, group);
    }
  } catch (...) {
    rows.Truncate(start);
    throw;
  }
}

// A prepared statement of the write mode with "?" markers; marker m carries field slots[m].
class PreparedRows {
 public:
  ~PreparedRows() { Close(); }
  void Prepare(MYSQL* m, TDacConnection& conn, const std::string& sql, const std::vector<int>& slots,
               const std::vector<bool>& binary) {
    Close();
    sql_ = sql;
    slots_ = slots;
    binary_ = binary;
    conn.LogStatement(sql_);
    stmt_ = mysql_stmt_init(m);
    if (!stmt_) ThrowSqlError(sql_, mysql_error(m), mysql_errno(m));
    if (mysql_stmt_prepare(stmt_, sql_.data(), static_cast<unsigned long>(sql_.size())) != 0) Fail();
    binds_.assign(slots_.size(), MYSQL_BIND{});
  }
  void Close() {
    if (stmt_) mysql_stmt_close(stmt_);
    stmt_ = nullptr;
  }
  const std::string& Sql() const { return sql_; }

  // Runs the statement for rows [first, first + count) of `rows`. With `bulk` the rows go as
  // one array execution; otherwise count must be 1.
  std::pair<int64_t, unsigned> Execute(MYSQL* m, TDacConnection& conn, ConvertedRows& rows, size_t first, size_t count,
                                       bool bulk, const char* group = nullptr) {
    Bind(rows, first, count, bulk, group);
    conn.LogStatement(sql_);
    return Run(m);
  }

  // Binds rows [first, first + count) of `rows` for Run; the rows, and `group` (the stored
  // values of their group, which values left unconverted point into), must stay in place
  // until it has returned.
  void Bind(ConvertedRows& rows, size_t first, size_t count, bool bulk, const char* group = nullptr) {
    const size_t markers = slots_.size();
    for (size_t mk = 0; mk < markers; ++mk) {
      const size_t f = static_cast<size_t>(slots_[mk]);
      MYSQL_BIND& b = binds_[mk];
      b = MYSQL_BIND{};
      b.buffer_type = binary_[f] ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
      if (bulk) {
        ConvertedRows::Column& c = rows.Pointers(f, first, count, group);
        b.buffer = c.ptrs.data();
        b.length = c.lens.data() + first;
        b.u.indicator = c.inds.data() + first;
      } else {
        ConvertedRows::Column& c = rows.Field(f);
        if (c.inds[first] == STMT_INDICATOR_NULL) {
          b.buffer_type = MYSQL_TYPE_NULL;
        } else {
          b.buffer = rows.At(f, first, group);
          b.buffer_length = c.lens[first];
          b.length = &c.lens[first];
        }
      }
    }
    unsigned int size = bulk ? static_cast<unsigned int>(count) : 0;
    if (mysql_stmt_attr_set(stmt_, STMT_ATTR_ARRAY_SIZE, &size) != 0) Fail();
    if (mysql_stmt_bind_param(stmt_, binds_.data()) != 0) Fail();
  }

  // Runs the statement with what Bind bound. Uses only the statement and the handle: it may
  // run on another thread than Bind while the caller leaves both alone.
  std::pair<int64_t, unsigned> Run(MYSQL* m) {
    if (mysql_stmt_execute(stmt_) != 0) Fail();
    return {static_cast<int64_t>(mysql_stmt_affected_rows(stmt_)), mysql_warning_count(m)};
  }

 private:
  [[noreturn]] void Fail() {
    unsigned code = mysql_stmt_errno(stmt_);
    ThrowSqlError(sql_, mysql_stmt_error(stmt_), code);
  }

  MYSQL_STMT* stmt_ = nullptr;
  std::string sql_;
  std::vector<int> slots_;
  std::vector<bool> binary_;
  std::vector<MYSQL_BIND> binds_;
};

std::vector<bool> BinaryFields(const TSqlCreator& c) {
  std::vector<bool> b(c.FieldCount());
  for (size_t f = 0; f < c.FieldCount(); ++f) b[f] = c.Field(f).Class == TValueClass::Blob;
  return b;
}

// ---------------------------------------------------------------------------------------------
// batch_operate: one prepared statement, bound once per batch to column arrays of the
// converted values, run as one array execution. A full batch is sent from a sender thread
// while the row loop converts the next one into the other set of arrays (see
// WriteExecutor.h), so that the server's work and the client's overlap.

class BatchOperateExecutor : public TDBWriteExecutor {
 public:
  std::string Name() const override { return "batch_operate"; }
  ~BatchOperateExecutor() override { JoinSender(); }  // the sender uses stmt_ and slots_

 protected:
  int DefaultBatchRows() const override { return 20000; }
  void StartExecutor() override {
    nfields_ = creator_->FieldCount();
    PrepareStatement();
    slots_[0].SetFieldCount(nfields_);
    slots_[1].SetFieldCount(nfields_);
  }
  void Reconnected() override { PrepareStatement(); }
  void AddRow(size_t index) override {
    ConvertRow(*creator_, RowValues(index), rows(), scratch_, &GroupValues());
    try {
      // Bound as one row of an array: its bytes, a length and an indicator per value.
      CheckRowFits(index, rows().BytesFrom(index * nfields_) + 16 * static_cast<int64_t>(nfields_));
    } catch (...) {
      rows().Truncate(index * nfields_);
      throw;
    }
  }
  int64_t PendingBytes() const override {
    const ConvertedRows& r = slots_[current_];
    return r.Bytes() + static_cast<int64_t>(r.ValueCount() * 4);
  }
  ExecResult ExecuteGroup() override {
    auto r = stmt_.Execute(Handle(), *connection_, rows(), 0, GroupRows(), true, GroupValues().data());
    return {r.first, r.second};
  }
  void ClearExecutorGroup() override { rows().Clear(); }
  bool SendsInBackground() const override { return true; }
  void PrepareSend() override {
    handle_ = Handle();
    stmt_.Bind(rows(), 0, GroupRows(), true, GroupValues().data());
    connection_->LogStatement(stmt_.Sql());
  }
  ExecResult SendPrepared() override {
    auto r = stmt_.Run(handle_);
    return {r.first, r.second};
  }
  void SwapExecutorGroups() override { current_ ^= 1; }

 private:
  void PrepareStatement() {
    TSqlTemplate t = creator_->StatementTemplate(true);
    stmt_.Prepare(Handle(), *connection_, t.Render(creator_->ValueExprs(true)), t.Slots, BinaryFields(*creator_));
  }

  ConvertedRows& rows() { return slots_[current_]; }

  size_t nfields_ = 0;
  PreparedRows stmt_;
  ConvertedRows slots_[2];  // the group being filled and the group in flight
  int current_ = 0;         // the slot of the group being filled
  MYSQL* handle_ = nullptr; // the handle the group in flight goes through
  std::string scratch_;
};

// ---------------------------------------------------------------------------------------------
// one_by_one: the statement of the write mode prepared once and run for each row as it
// arrives; a commit every CommitInterval rows. The uncommitted rows are kept, so that a
// deadlock or a lost connection replays them.

class OneByOneExecutor : public TDBWriteExecutor {
 public:
  std::string Name() const override { return "one_by_one"; }

 protected:
  int DefaultBatchRows() const override { return creator_->Helper().CommitInterval(); }
  bool RowsRunImmediately() const override { return true; }
  void StartExecutor() override {
    nfields_ = creator_->FieldCount();
    PrepareStatement();
    rows_.SetFieldCount(nfields_);
  }
  void Reconnected() override { PrepareStatement(); }
  int64_t PendingBytes() const override { return rows_.Bytes(); }
  ExecResult ExecuteGroup() override { return {}; }
  void ClearExecutorGroup() override { rows_.Clear(); }

  void AddRow(size_t index) override {
    ConvertRow(*creator_, RowValues(index), rows_, scratch_, nullptr);
    bool done;
    try {
      CheckRowFits(index, RowBytes(index));
      done = RunGroup(index, false);
    } catch (...) {
      rows_.Truncate(index * nfields_);
      throw;
    }
    if (!done) RaisePending();  // the group, this row with it, was lost or rejected
  }

  void CommitRunRows() override { RunGroup(kNoRow, true); }

  // The bytes of group row `index` in its statement: its values, a length and a type per value.
  virtual int64_t RowBytes(size_t index) const {
    return rows_.BytesFrom(index * nfields_) + 16 * static_cast<int64_t>(nfields_);
  }

  // Runs group row `index` (kNoRow: none) and, with `commit`, commits the group and counts its
  // rows as written. After a deadlock, or a lost connection that came back, the transaction is
  // gone: the group's earlier rows run again first. Returns true when done (the row written or
  // skipped as a duplicate) and raises DatabaseError when the server refuses the row itself;
  // returns false when the group could not be stored: lost (the connection did not come back)
  // or rejected (an earlier row refused when run again, or the commit refused).
  bool RunGroup(size_t index, bool commit) {
    const size_t before = index == kNoRow ? GroupRows() : index;
    int deadlocks = 0;
    bool reconnected = false, replay = false;
    for (;;) {
      bool replaying = false;
      try {
        if (replay || index != kNoRow) Begin();
        if (replay) {
          replaying = true;
          for (size_t k = 0; k < before; ++k) {
            try {
              RunRow(k);
            } catch (const DatabaseError& e) {
              // Accepted before, a duplicate now: the commit that seemed lost went through
              // (or the same key came meanwhile), and the row stays as it is.
              if (e.ServerCode() != kDuplicateKey || !InsertMode()) throw;
            }
          }
          replaying = false;
          replay = false;
        }
        if (index != kNoRow) RunRow(index);
        if (commit) {
          Commit();
          counts_.Written += static_cast<int64_t>(GroupRows());
          ClearGroup();
        }
        return true;
      } catch (const DatabaseError& e) {
        const unsigned code = e.ServerCode();
        if (!replaying && index != kNoRow && code == kDuplicateKey && InsertMode()) {
          ++counts_.Skipped;
          LogSkippedRow(index, e.what());
          DropRow(index);
          return true;
        }
        if (code == kDeadlock && ++deadlocks <= 3) {
          // The server rolled the whole transaction back: the group's earlier rows run again.
          inTransaction_ = false;
          TLog::Global().Info("Deadlock writing table " + TableName() + "; replaying " + IntToStr(static_cast<int64_t>(before)) +
                              " uncommitted rows");
          replay = true;
          continue;
        }
        if (IsLostConnection(code) || !Mysql().Connected()) {
          std::string why;
          if (!reconnected && Reconnect(why)) {
            reconnected = true;
            replay = true;
            continue;
          }
          LoseGroup(std::string(e.what()) + (why.empty() ? "" : "; reconnecting failed: " + why));
          ClearGroup();
          return false;
        }
        if (!replaying && !commit) throw;  // the row itself is refused; the group goes on
        try {
          Rollback();
        } catch (const DatabaseError& rollback) {
          TLog::Global().Debug(std::string("Rollback after a failed write: ") + rollback.what());
        }
        inTransaction_ = false;
        const std::string why = replaying ? "writing it again after the transaction was rolled back failed: "
                                          : "the commit of its group failed: ";
        for (size_t k = 0; k < GroupRows(); ++k)
          Reject(k, "Row " + IntToStr(GroupRowNumber(k) + 1) + " was not written to table " + TableName() + ": " + why +
                        e.what());
        ClearGroup();
        return false;
      }
    }
  }

  // Runs group row `index`; raises DatabaseError. A row the server altered (a warning in
  // spite of strict mode) is undone with the transaction and raised as an error.
  virtual void RunRow(size_t index) {
    auto r = stmt_.Execute(Handle(), *connection_, rows_, index, 1, false);
    ++statements_;
    if (r.second > 0) CheckRowWarnings(index);
  }

  void CheckRowWarnings(size_t index) {
    std::string text;
    for (const auto& x : ShowWarnings())
      if (!SameText(x.level, "Note")) text += (text.empty() ? "" : "; ") + x.level + " " + IntToStr(x.code) + ": " + x.message;
    if (text.empty()) return;
    // Undo the altered row: roll back and run the group's earlier rows again.
    Rollback();
    Begin();
    for (size_t k = 0; k < index; ++k) RunRow(k);
    std::string sql;
    RowStatement(sql, index);
    throw DatabaseError(sql + "\r\n" + text);
  }

  void DropRow(size_t index) {
    rows_.Truncate(index * nfields_);
    DropLastGroupRow();
  }

  // The first few skipped rows are named; the rest are counted (Counts().Skipped).
  void LogSkippedRow(size_t index, const std::string& why) {
    if (counts_.Skipped > kSkippedRowsLogged) return;
    TLog::Global().Info("Skipped row " + IntToStr(GroupRowNumber(index) + 1) + " of " + TableName() +
                        ": it collides with an existing key (" + LastLine(why) + ")" +
                        (counts_.Skipped == kSkippedRowsLogged ? "; further skipped rows are counted, not logged" : ""));
  }
  static std::string LastLine(const std::string& s) {
    size_t p = s.rfind('\n');
    return p == std::string::npos ? s : s.substr(p + 1);
  }

  void PrepareStatement() {
    TSqlTemplate t = creator_->StatementTemplate(false);
    stmt_.Prepare(Handle(), *connection_, t.Render(creator_->ValueExprs(true)), t.Slots, BinaryFields(*creator_));
  }

  static constexpr size_t kNoRow = static_cast<size_t>(-1);
  static constexpr int64_t kSkippedRowsLogged = 5;
  size_t nfields_ = 0;
  PreparedRows stmt_;
  ConvertedRows rows_;
  std::string scratch_;
};

// ---------------------------------------------------------------------------------------------
// simple_upsert: per row an update by the key; when it matched no row, an insert.

class SimpleUpsertExecutor : public OneByOneExecutor {
 public:
  std::string Name() const override { return "simple_upsert"; }

 protected:
  void StartExecutor() override {
    nfields_ = creator_->FieldCount();
    if (creator_->KeyFields().empty())
      throw Error("The simple_upsert executor needs an update key that names a target field (table " + TableName() + ")");
    update_ = creator_->UpdateTemplate();
    insert_ = creator_->InsertTemplate(false);
    rows_.SetFieldCount(nfields_);
  }
  void Reconnected() override {}
  void RunRow(size_t index) override {
    sql_.clear();
    creator_->FillTemplate(sql_, update_, RowValues(index));
    CheckRowFits(index, static_cast<int64_t>(sql_.size()));
    ExecResult r = RunSql(sql_);
    ++statements_;
    if (MatchedRows(r) == 0) {
      // Nothing has this key yet. (The affected count would also be 0 for a row that already
      // holds the same values.) A duplicate of another unique key of the table refuses the
      // row: it is neither written nor a duplicate that the write mode skips.
      sql_.clear();
      creator_->FillTemplate(sql_, insert_, RowValues(index));
      CheckRowFits(index, static_cast<int64_t>(sql_.size()));
      r = RunSql(sql_);
      ++statements_;
    }
    if (r.warnings > 0) CheckRowWarnings(index);
  }

 private:
  // The rows the last UPDATE matched, from the server's "Rows matched: N" info text; the
  // affected count when the server gives none.
  int64_t MatchedRows(const ExecResult& r) {
    const char* info = mysql_info(Handle());
    if (!info) return r.affected;
    const char* at = std::strstr(info, "Rows matched:");
    if (!at) return r.affected;
    return std::strtoll(at + 13, nullptr, 10);
  }
  TSqlTemplate update_, insert_;
  std::string sql_;
};

// ---------------------------------------------------------------------------------------------
// loader: LOAD DATA LOCAL INFILE of the batch, which the client library reads from memory
// through the local-infile handler; no file is written. Like batch_operate, a full batch is
// loaded from a sender thread while the row loop fills the next one into the other buffer.

class LoaderExecutor : public TDBWriteExecutor {
 public:
  std::string Name() const override { return "loader"; }
  ~LoaderExecutor() override { JoinSender(); }  // the sender reads bufs_ through the handler

 protected:
  int DefaultBatchRows() const override { return 50000; }
  void StartExecutor() override {
    // Fields with a conversion call go through a user variable and a SET clause.
    std::string cols, set;
    for (size_t f = 0; f < creator_->FieldCount(); ++f) {
      const TWriteField& fld = creator_->Field(f);
      if (f) cols += ',';
      if (fld.DestFormat.empty()) {
        cols += fld.Quoted;
      } else {
        std::string var = "@v" + IntToStr(static_cast<int64_t>(f));
        cols += var;
        set += (set.empty() ? " SET " : ",") + fld.Quoted + "=";
        std::string e = creator_->ValueExprs(true)[f];
        size_t q = e.find('?');
        set += e.substr(0, q) + var + e.substr(q + 1);
      }
    }
    sql_ = "LOAD DATA LOCAL INFILE 'veltrastor-batch' IGNORE INTO TABLE " + creator_->GetQualifiedTableName() +
           " CHARACTER SET utf8mb4 FIELDS TERMINATED BY '\\t' ESCAPED BY '\\\\' LINES TERMINATED BY '\\n' (" + cols +
           ")" + set;
    bufs_[0].clear();
    bufs_[1].clear();
  }
  void AddRow(size_t index) override {
    std::string& buf_ = bufs_[current_];
    const size_t start = buf_.size();
    try {
      const auto& vals = RowValues(index);
      std::string_view out;
      for (size_t f = 0; f < vals.size(); ++f) {
        if (f) buf_ += '\t';
        TValueKind k = creator_->ConvertValue(f, vals[f], scratch_, out);
        if (k == TValueKind::Null) {
          buf_ += "\\N";
          continue;
        }
        size_t s = 0;
        for (size_t p = 0; p < out.size(); ++p) {
          const char c = out[p];
          const char* rep;
          switch (c) {
            case '\\': rep = "\\\\"; break;
            case '\t': rep = "\\t"; break;
            case '\n': rep = "\\n"; break;
            case '\r': rep = "\\r"; break;
            case '\0': rep = "\\0"; break;
            default: continue;
          }
          buf_.append(out.data() + s, p - s);
          buf_ += rep;
          s = p + 1;
        }
        buf_.append(out.data() + s, out.size() - s);
      }
      buf_ += '\n';
      CheckRowFits(index, static_cast<int64_t>(buf_.size() - start + sql_.size()));
    } catch (...) {
      buf_.resize(start);
      throw;
    }
  }
  int64_t PendingBytes() const override { return static_cast<int64_t>(bufs_[current_].size()); }
  ExecResult ExecuteGroup() override {
    MYSQL* m = Handle();
    Feed(m, bufs_[current_]);
    struct Reset {
      TMysqlConnection& c;
      ~Reset() { c.GuardLocalInfile(); }
    } reset{Mysql()};
    try {
      return RunSql(sql_);
    } catch (const DatabaseError& e) {
      Refused(e);
      throw;
    }
  }
  void ClearExecutorGroup() override { bufs_[current_].clear(); }
  bool SendsInBackground() const override { return true; }
  void PrepareSend() override {
    handle_ = Handle();
    Feed(handle_, bufs_[current_]);
    connection_->LogStatement(sql_);
  }
  ExecResult SendPrepared() override {
    struct Reset {
      TMysqlConnection& c;
      ~Reset() { c.GuardLocalInfile(); }  // touches the handle only
    } reset{Mysql()};
    if (mysql_real_query(handle_, sql_.data(), static_cast<unsigned long>(sql_.size())) != 0) {
      try {
        ThrowSqlError(sql_, mysql_error(handle_), mysql_errno(handle_));
      } catch (const DatabaseError& e) {
        Refused(e);
        throw;
      }
    }
    return {static_cast<int64_t>(mysql_affected_rows(handle_)), mysql_warning_count(handle_)};
  }
  void SwapExecutorGroups() override { current_ ^= 1; }

 private:
  // The next load reads `buf` through the handler.
  void Feed(MYSQL* m, const std::string& buf) {
    feeding_ = &buf;
    readPos_ = 0;
    mysql_set_local_infile_handler(m, &LoaderExecutor::InfileInit, &LoaderExecutor::InfileRead,
                                   &LoaderExecutor::InfileEnd, &LoaderExecutor::InfileError, this);
  }
  // Raises Error naming the option when the server or the connection refuses LOAD DATA LOCAL.
  void Refused(const DatabaseError& e) const {
    const unsigned code = e.ServerCode();
    if (code == 1148 || code == 2068 || code == 4166 || code == 3948)
      throw Error("The loader write executor needs LOAD DATA LOCAL, which MySQL server " + ServerName() +
                  " or this connection refuses (open the connection with the option LocalInfile=True); table " +
                  TableName() + ": " + e.what());
  }

  static int InfileInit(void** ptr, const char*, void* userdata) {
    *ptr = userdata;
    return 0;
  }
  static int InfileRead(void* ptr, char* buf, unsigned int len) {
    auto* self = static_cast<LoaderExecutor*>(ptr);
    const std::string& from = *self->feeding_;
    size_t n = std::min<size_t>(len, from.size() - self->readPos_);
    std::memcpy(buf, from.data() + self->readPos_, n);
    self->readPos_ += n;
    return static_cast<int>(n);
  }
  static void InfileEnd(void*) {}
  static int InfileError(void*, char* msg, unsigned int len) {
    std::snprintf(msg, len, "%s", "the rows of the batch could not be read");
    return 2000;
  }

  std::string sql_, scratch_;
  std::string bufs_[2];                   // the group being filled and the group in flight
  int current_ = 0;                       // the buffer of the group being filled
  const std::string* feeding_ = nullptr;  // the buffer the load in progress reads
  size_t readPos_ = 0;
  MYSQL* handle_ = nullptr;               // the handle the group in flight goes through
};

}  // namespace

std::unique_ptr<TDBWriteExecutor> CreateWriteExecutor(const std::string& name, TWriteMode mode, bool hasBlob) {
  const std::string n = LowerCase(Trim(name));
  if (n == "values_array") {
    if (mode == TWriteMode::Update) return std::make_unique<OneByOneExecutor>();
    return std::make_unique<ValuesArrayExecutor>();
  }
  if (n == "batch_operate") return std::make_unique<BatchOperateExecutor>();
  if (n == "loader") {
    if (mode == TWriteMode::Update || mode == TWriteMode::Upsert || hasBlob) return std::make_unique<BatchOperateExecutor>();
    return std::make_unique<LoaderExecutor>();
  }
  if (n == "simple_upsert") return std::make_unique<SimpleUpsertExecutor>();
  return std::make_unique<OneByOneExecutor>();
}

}  // namespace veltrastor
