/*
 * Runs SQL on a MySQL or MariaDB server through the C client library and exposes each result as
 * uniform text columns. TMysqlQuery has two paths: without named parameters it streams a plain
 * query with mysql_use_result, and with them it prepares a server statement whose columns are all
 * bound as strings. Only one query at a time may read a streamed result from a connection:
 * TMysqlConnection records that query in streaming_ and refuses other commands until it is
 * released. Statement closes that arrive while another query streams are queued and run on
 * release. Each successful Open bumps generation_, so prepared statements from an earlier session
 * are prepared again before use.
 */
#include "dac/MysqlConnection.h"

#include <mysql.h>
#include <errmsg.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "dac/SqlParams.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

// Errors in this set mean the session is gone; callers then set lost_ so later calls fail fast
// instead of talking to a dead handle.
bool IsConnectionLost(unsigned code) {
  return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == CR_CONNECTION_ERROR ||
         code == CR_CONN_HOST_ERROR || code == CR_SERVER_LOST_EXTENDED || code == 1927 /* ER_CONNECTION_KILLED */ ||
         code == 1053 /* ER_SERVER_SHUTDOWN */;
}

// Maps the client library's field metadata to a TDacFieldDesc; VARCHAR, VAR_STRING and STRING fall
// to the default branch, which checks the ENUM and SET flags before choosing the binary or text
// kind.
TDacFieldDesc DescribeField(const MYSQL_FIELD& f) {
  TDacFieldDesc d;
  d.Name.assign(f.name, f.name_length);
  if (f.db) d.BaseSchema.assign(f.db, f.db_length);
  if (f.org_table) d.BaseTable.assign(f.org_table, f.org_table_length);
  if (f.org_name) d.BaseColumn.assign(f.org_name, f.org_name_length);
  d.Nullable = (f.flags & NOT_NULL_FLAG) == 0;
  d.Unsigned = (f.flags & UNSIGNED_FLAG) != 0;
  d.Scale = static_cast<int>(f.decimals);
  // Binary columns keep their byte length; for others the length is divided by the charset's
  // widest character below.
  const bool binaryCharset = f.charsetnr == 63;
  unsigned maxLen = 1;
  if (!binaryCharset) {
    if (const MARIADB_CHARSET_INFO* cs = mariadb_get_charset_by_nr(f.charsetnr)) maxLen = cs->char_maxlen ? cs->char_maxlen : 1;
  }
  // f.length counts bytes, so for utf8mb4 (char_maxlen 4) a length of 40 gives 10 characters.
  d.Length = static_cast<int64_t>(f.length / maxLen);
  switch (f.type) {
    case MYSQL_TYPE_TINY: case MYSQL_TYPE_SHORT: case MYSQL_TYPE_LONG: case MYSQL_TYPE_INT24:
      d.DataType = TDacDataType::Integer; d.NativeType = "INT"; break;
    case MYSQL_TYPE_LONGLONG: d.DataType = TDacDataType::LargeInt; d.NativeType = "BIGINT"; break;
    case MYSQL_TYPE_FLOAT: d.DataType = TDacDataType::Float; d.NativeType = "FLOAT"; break;
    case MYSQL_TYPE_DOUBLE: d.DataType = TDacDataType::Float; d.NativeType = "DOUBLE"; break;
    case MYSQL_TYPE_DECIMAL: case MYSQL_TYPE_NEWDECIMAL:
      d.DataType = TDacDataType::Decimal; d.NativeType = "DECIMAL";
      // The reported length includes a decimal point when there is a scale and a sign when signed:
      // length 12 with 2 decimals, signed, gives 12 - 1 - 1 = 10 digits.
      d.Precision = static_cast<int>(f.length) - (f.decimals > 0 ? 1 : 0) - (d.Unsigned ? 0 : 1);
      break;
    case MYSQL_TYPE_DATE: case MYSQL_TYPE_NEWDATE: d.DataType = TDacDataType::Date; d.NativeType = "DATE"; break;
    case MYSQL_TYPE_TIME: d.DataType = TDacDataType::Time; d.NativeType = "TIME"; break;
    case MYSQL_TYPE_DATETIME: d.DataType = TDacDataType::DateTime; d.NativeType = "DATETIME"; break;
    case MYSQL_TYPE_TIMESTAMP: d.DataType = TDacDataType::DateTime; d.NativeType = "TIMESTAMP"; break;
    case MYSQL_TYPE_YEAR: d.DataType = TDacDataType::Year; d.NativeType = "YEAR"; break;
    case MYSQL_TYPE_BIT: d.DataType = TDacDataType::Bit; d.NativeType = "BIT"; break;
    case MYSQL_TYPE_TINY_BLOB: case MYSQL_TYPE_MEDIUM_BLOB: case MYSQL_TYPE_LONG_BLOB: case MYSQL_TYPE_BLOB:
      // BLOB and TEXT share these type codes and differ only by charset, so the charset decides
      // Blob/BLOB against Memo/TEXT.
      d.Binary = binaryCharset;
      d.DataType = binaryCharset ? TDacDataType::Blob : TDacDataType::Memo;
      d.NativeType = binaryCharset ? "BLOB" : "TEXT";
      break;
    case MYSQL_TYPE_JSON: d.DataType = TDacDataType::Memo; d.NativeType = "JSON"; break;
    case MYSQL_TYPE_GEOMETRY: d.DataType = TDacDataType::Blob; d.Binary = true; d.NativeType = "GEOMETRY"; break;
    case MYSQL_TYPE_ENUM: d.DataType = TDacDataType::String; d.NativeType = "ENUM"; break;
    case MYSQL_TYPE_SET: d.DataType = TDacDataType::String; d.NativeType = "SET"; break;
    case MYSQL_TYPE_NULL: d.DataType = TDacDataType::Unknown; d.NativeType = "NULL"; break;
    default:  // VARCHAR, VAR_STRING, STRING
      if (f.flags & ENUM_FLAG) { d.DataType = TDacDataType::String; d.NativeType = "ENUM"; break; }
      if (f.flags & SET_FLAG) { d.DataType = TDacDataType::String; d.NativeType = "SET"; break; }
      d.Binary = binaryCharset;
      d.DataType = binaryCharset ? TDacDataType::Bytes : TDacDataType::String;
      d.NativeType = f.type == MYSQL_TYPE_STRING ? (binaryCharset ? "BINARY" : "CHAR")
                                                 : (binaryCharset ? "VARBINARY" : "VARCHAR");
      break;
  }
  return d;
}

// With CLIENT_MULTI_RESULTS a call can leave further result sets; each must be read and freed
// before the session accepts another command. Stops at the first failing mysql_next_result.
void DrainMoreResults(MYSQL* m) {
  while (mysql_more_results(m)) {
    if (mysql_next_result(m) != 0) break;
    if (MYSQL_RES* r = mysql_use_result(m)) mysql_free_result(r);
  }
}

}  // namespace

// Fallback quoting used when there is no live session to ask for the charset-aware escape, for
// example "it's" becomes it\'s.
std::string EscapeWithBackslashes(std::string_view s) {
  std::string out;
  // The extra 8 bytes leave room for a few escapes before the string grows.
  out.reserve(s.size() + 8);
  for (char c : s) {
    switch (c) {
      case '\0': out += "\\0"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      case '\x1a': out += "\\Z"; break;
      default: out += c;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------

class TMysqlQuery : public TDacQuery {
 public:
  // Holds a reference, so the connection must outlive every query it creates.
  explicit TMysqlQuery(TMysqlConnection& c) : conn_(c) {}
  // Close may read from the server and throw; the destructor swallows that so the prepared
  // statement is still released below.
  ~TMysqlQuery() override {
    try {
      Close();
    } catch (...) {
      // Closing reads what the server still sends; a dead connection has nothing to read.
    }
    FreeStatement();
  }

  // Open keeps the result readable through Next; ExecSQL (keepResult false) closes it right after
  // running.
  void Open() override { Execute(true); }
  // For a prepared SELECT the count comes from mysql_stmt_affected_rows; for a plain statement
  // without a result it comes from mysql_affected_rows.
  int64_t ExecSQL() override {
    Execute(false);
    return affected_;
  }
  bool Next() override;
  void Close() override;
  bool Active() const override { return active_; }
  int FieldCount() const override { return static_cast<int>(fields_.size()); }
  const TDacFieldDesc& Field(int index) const override { return fields_.at(static_cast<size_t>(index)); }
  bool IsNull(int index) const override;
  std::string_view AsStringView(int index) const override;
  unsigned WarningCount() const override { return warnings_; }

  // The connection is closing: let go of the streamed result without reading it.
  void Abandon() {
    // Frees the result without the FinishStream steps, so no further result sets are drained and
    // deferred closes are not run here.
    if (res_) {
      mysql_free_result(res_);
      res_ = nullptr;
    }
    stmtStreaming_ = false;
    active_ = false;
    hasRow_ = false;
  }

 private:
  void Execute(bool keepResult);
  // A statement from the current session is queued on the connection while another query streams;
  // a statement from an older generation is closed directly, since its session is already gone.
  void FreeStatement() {
    if (stmt_) {
      // Closing talks to the server, which must wait while another result streams.
      if (stmtGeneration_ == conn_.generation_ && conn_.streaming_ && conn_.streaming_ != this)
        conn_.DeferClose(stmt_);
      else
        mysql_stmt_close(stmt_);
      stmt_ = nullptr;
    }
    preparedSql_.clear();
  }
  [[noreturn]] void ThrowStmtError();
  void FinishStream();

  // Query state is valid only while this connection object lives.
  TMysqlConnection& conn_;
  MYSQL_RES* res_ = nullptr;
  // row_ and rowLengths_ point into res_ and become invalid once it is freed or the next row is
  // fetched.
  MYSQL_ROW row_ = nullptr;
  unsigned long* rowLengths_ = nullptr;
  MYSQL_STMT* stmt_ = nullptr;
  // The connection generation at prepare time; a mismatch forces a new statement.
  unsigned stmtGeneration_ = 0;
  // True while a prepared statement's rows are still pending on the server.
  bool stmtStreaming_ = false;
  std::string preparedSql_;
  // The bind arrays point into paramInts_, paramDoubles_ and paramLengths_, which are sized before
  // any pointer is taken so no reallocation moves them.
  std::vector<MYSQL_BIND> paramBinds_;
  std::vector<int64_t> paramInts_;
  std::vector<double> paramDoubles_;
  std::vector<unsigned long> paramLengths_;
  std::vector<MYSQL_BIND> resultBinds_;
  // Per-column receive buffers, kept between executions and grown on demand in Next.
  std::vector<std::vector<char>> buffers_;
  std::vector<unsigned long> lengths_;
  std::vector<my_bool> nulls_, errors_;
  std::vector<TDacFieldDesc> fields_;
  bool active_ = false;
  bool hasRow_ = false;
  unsigned warnings_ = 0;
  int64_t affected_ = 0;
};

// Marks the connection lost on a connection error, ends this query's stream and releases the
// connection before throwing.
void TMysqlQuery::ThrowStmtError() {
  unsigned code = mysql_stmt_errno(stmt_);
  std::string msg = mysql_stmt_error(stmt_);
  if (IsConnectionLost(code)) {
    conn_.lost_ = true;
    msg += " (MySQL server " + conn_.Describe() + ")";
  }
  stmtStreaming_ = false;
  conn_.ReleaseStream(this);
  ThrowSqlError(sql_, msg, code);
}

// Refuses to run while disconnected, while another query streams or while the connection reports
// itself busy; each check names the blocking state in its error.
void TMysqlQuery::Execute(bool keepResult) {
  Close();
  if (!conn_.Connected())
    throw DatabaseError("Not connected to MySQL server " + conn_.Describe() + "; can not run: " + sql_);
  if (conn_.streaming_ && conn_.streaming_ != this)
    throw DatabaseError("The MySQL connection to " + conn_.Describe() +
                        " is still reading the result of: " + conn_.streaming_->SQL() +
                        "\r\nClose it before running: " + sql_);
  if (conn_.Busy())
    throw DatabaseError("The MySQL connection to " + conn_.Describe() + " is busy " + conn_.busy_ +
                        "\r\nIt can not run: " + sql_);
  warnings_ = 0;
  affected_ = 0;
  fields_.clear();
  MYSQL* m = conn_.mysql_;
  TParsedSql parsed;
  // With parameter checking off, parsed stays empty and the SQL goes to the server unchanged,
  // colons included.
  if (paramCheck_) parsed = ParseParamSql(sql_, conn_.ScriptDialect());
  conn_.LogStatement(sql_);

  if (parsed.Names.empty()) {
    if (mysql_real_query(m, sql_.data(), sql_.size()) != 0) conn_.ThrowLastError(sql_);
    warnings_ = mysql_warning_count(m);
    // No result columns: the statement was not a SELECT-like one.
    if (mysql_field_count(m) == 0) {
      affected_ = static_cast<int64_t>(mysql_affected_rows(m));
      DrainMoreResults(m);
      // Open on such a statement leaves the query active with no rows, so Next simply returns
      // false.
      active_ = keepResult;
      return;
    }
    // mysql_use_result streams rows from the server rather than buffering them, which is why the
    // connection is claimed until the result is finished.
    res_ = mysql_use_result(m);
    if (!res_) conn_.ThrowLastError(sql_);
    unsigned n = mysql_num_fields(res_);
    MYSQL_FIELD* f = mysql_fetch_fields(res_);
    fields_.reserve(n);
    for (unsigned i = 0; i < n; ++i) fields_.push_back(DescribeField(f[i]));
    active_ = true;
    conn_.AcquireStream(this);
    if (!keepResult) Close();
    return;
  }

  const auto values = BindByPosition(parsed.Names, params_, sql_);
  // The prepared statement is reused only for the same SQL text in the same session.
  if (!stmt_ || preparedSql_ != sql_ || stmtGeneration_ != conn_.generation_) {
    FreeStatement();
    stmt_ = mysql_stmt_init(m);
    if (!stmt_) conn_.ThrowLastError(sql_);
    stmtGeneration_ = conn_.generation_;
    // The server prepares parsed.Text, the SQL with named parameters turned into positional
    // markers; preparedSql_ remembers the original to compare later.
    if (mysql_stmt_prepare(stmt_, parsed.Text.data(), parsed.Text.size()) != 0) ThrowStmtError();
    preparedSql_ = sql_;
  }
  // values holds one entry per marker, so a name used twice is bound twice.
  const size_t n = values.size();
  if (mysql_stmt_param_count(stmt_) != n)
    throw DatabaseError(sql_ + "\r\nThe statement holds " + IntToStr(mysql_stmt_param_count(stmt_)) +
                        " parameter markers but names " + IntToStr(static_cast<int64_t>(n)) + " parameters");
  paramBinds_.assign(n, MYSQL_BIND{});
  paramInts_.assign(n, 0);
  paramDoubles_.assign(n, 0);
  paramLengths_.assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    MYSQL_BIND& b = paramBinds_[i];
    const TDacValue& v = *values[i];
    switch (v.GetKind()) {
      case TDacValue::Kind::Null: b.buffer_type = MYSQL_TYPE_NULL; break;
      case TDacValue::Kind::Int:
        paramInts_[i] = v.AsInt();
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &paramInts_[i];
        break;
      case TDacValue::Kind::Float:
        paramDoubles_[i] = v.AsFloat();
        b.buffer_type = MYSQL_TYPE_DOUBLE;
        b.buffer = &paramDoubles_[i];
        break;
      case TDacValue::Kind::Text:
      case TDacValue::Kind::Bytes:
        // Text and Bytes both read AsText; only the buffer type tells the server whether the bytes
        // are characters or binary.
        b.buffer_type = v.GetKind() == TDacValue::Kind::Text ? MYSQL_TYPE_STRING : MYSQL_TYPE_BLOB;
        b.buffer = const_cast<char*>(v.AsText().data());
        b.buffer_length = v.AsText().size();
        paramLengths_[i] = v.AsText().size();
        b.length = &paramLengths_[i];
        break;
    }
  }
  // With no markers there is nothing to bind.
  if (n && mysql_stmt_bind_param(stmt_, paramBinds_.data()) != 0) ThrowStmtError();
  if (mysql_stmt_execute(stmt_) != 0) ThrowStmtError();
  affected_ = static_cast<int64_t>(mysql_stmt_affected_rows(stmt_));
  warnings_ = mysql_warning_count(m);
  // No metadata means no result set, so there is nothing to fetch or stream.
  MYSQL_RES* meta = mysql_stmt_result_metadata(stmt_);
  if (!meta) {
    active_ = keepResult;
    return;
  }
  unsigned cols = mysql_num_fields(meta);
  MYSQL_FIELD* f = mysql_fetch_fields(meta);
  for (unsigned i = 0; i < cols; ++i) fields_.push_back(DescribeField(f[i]));
  mysql_free_result(meta);
  // Every column is received as a string, letting AsStringView serve all types the same way.
  resultBinds_.assign(cols, MYSQL_BIND{});
  buffers_.resize(cols);
  lengths_.assign(cols, 0);
  nulls_.assign(cols, 0);
  errors_.assign(cols, 0);
  for (unsigned i = 0; i < cols; ++i) {
    // Starting sizes: 256 bytes for text and binary columns, 64 for the rest; longer values are
    // refetched in Next.
    size_t want = fields_[i].DataType == TDacDataType::String || fields_[i].DataType == TDacDataType::Memo ||
                          fields_[i].DataType == TDacDataType::Blob || fields_[i].DataType == TDacDataType::Bytes
                      ? 256
                      : 64;
    if (buffers_[i].size() < want) buffers_[i].resize(want);
    MYSQL_BIND& b = resultBinds_[i];
    b.buffer_type = MYSQL_TYPE_STRING;
    b.buffer = buffers_[i].data();
    b.buffer_length = buffers_[i].size();
    b.length = &lengths_[i];
    b.is_null = &nulls_[i];
    b.error = &errors_[i];
  }
  // Binding hands the library the buffer pointers, so buffers_ must not be resized later without
  // binding again.
  if (mysql_stmt_bind_result(stmt_, resultBinds_.data()) != 0) ThrowStmtError();
  active_ = true;
  stmtStreaming_ = true;
  conn_.AcquireStream(this);
  if (!keepResult) Close();
}

// Throws when the query is not open; returns false, not an error, once the rows run out.
bool TMysqlQuery::Next() {
  if (!active_) throw Error("The query is not open: " + sql_);
  if (res_) {
    row_ = mysql_fetch_row(res_);
    if (!row_) {
      hasRow_ = false;
      // A null row is either the end of the rows or a failure; only mysql_errno tells them apart.
      if (mysql_errno(conn_.mysql_) != 0) {
        unsigned code = mysql_errno(conn_.mysql_);
        std::string msg = mysql_error(conn_.mysql_);
        if (IsConnectionLost(code)) {
          conn_.lost_ = true;
          msg += " (MySQL server " + conn_.Describe() + ")";
        }
        Abandon();
        conn_.ReleaseStream(this);
        ThrowSqlError(sql_, msg, code);
      }
      FinishStream();
      return false;
    }
    rowLengths_ = mysql_fetch_lengths(res_);
    hasRow_ = true;
    return true;
  }
  if (stmt_ && stmtStreaming_) {
    // Any result other than 1 or MYSQL_NO_DATA, including a truncation report, goes on to the
    // length check below.
    int rc = mysql_stmt_fetch(stmt_);
    if (rc == 1) ThrowStmtError();
    if (rc == MYSQL_NO_DATA) {
      hasRow_ = false;
      FinishStream();
      return false;
    }
    bool rebind = false;
    for (size_t i = 0; i < resultBinds_.size(); ++i) {
      // lengths_ holds the full value length even when the buffer was too small: a 300-byte value
      // in a 256-byte buffer grows that buffer to 300 and fetches column i again from offset 0.
      if (nulls_[i] || lengths_[i] <= buffers_[i].size()) continue;
      buffers_[i].resize(lengths_[i]);
      resultBinds_[i].buffer = buffers_[i].data();
      resultBinds_[i].buffer_length = buffers_[i].size();
      if (mysql_stmt_fetch_column(stmt_, &resultBinds_[i], static_cast<unsigned>(i), 0) != 0) ThrowStmtError();
      rebind = true;
    }
    // Rebinding makes later fetches write into the grown buffers.
    if (rebind && mysql_stmt_bind_result(stmt_, resultBinds_.data()) != 0) ThrowStmtError();
    hasRow_ = true;
    return true;
  }
  // An active query without a result set has no rows.
  hasRow_ = false;
  return false;
}

// Frees whichever result this query holds and drains extra result sets for a live plain query,
// then releases the connection, which also runs deferred statement closes.
void TMysqlQuery::FinishStream() {
  if (res_) {
    mysql_free_result(res_);
    res_ = nullptr;
    if (conn_.mysql_ && !conn_.lost_) DrainMoreResults(conn_.mysql_);
  }
  if (stmt_ && stmtStreaming_) {
    mysql_stmt_free_result(stmt_);
    stmtStreaming_ = false;
  }
  conn_.ReleaseStream(this);
}

// Does nothing beyond clearing the row when nothing is open, so it can be called repeatedly.
void TMysqlQuery::Close() {
  hasRow_ = false;
  row_ = nullptr;
  if (active_ || res_ || stmtStreaming_) {
    active_ = false;
    // A lost session cannot be read, so the result is dropped without reading it.
    if (conn_.lost_) {
      Abandon();
      stmtStreaming_ = false;
      conn_.ReleaseStream(this);
    } else {
      FinishStream();
    }
  }
}

// Valid only while Next has a current row; index must be within the columns.
bool TMysqlQuery::IsNull(int index) const {
  if (!hasRow_) throw Error("No current row in the result of: " + sql_);
  size_t i = static_cast<size_t>(index);
  if (i >= fields_.size()) throw Error("Column " + IntToStr(index) + " is out of range in the result of: " + sql_);
  // The plain path marks NULL with a null pointer, the prepared path with the is_null flag.
  if (res_) return row_[i] == nullptr;
  return nulls_[i] != 0;
}

// The view points into the current row or column buffer and is invalid after the next Next or
// Close; NULL gives an empty view.
std::string_view TMysqlQuery::AsStringView(int index) const {
  if (IsNull(index)) return {};
  size_t i = static_cast<size_t>(index);
  if (res_) return std::string_view(row_[i], rowLengths_[i]);
  // The min keeps the view inside the buffer if a reported length exceeds it.
  return std::string_view(buffers_[i].data(), std::min<size_t>(lengths_[i], buffers_[i].size()));
}

// ---------------------------------------------------------------------------------------------

TMysqlConnection::TMysqlConnection() : TDacConnection("MySQL") { SetOption("UseUnicode", "True"); }

// Close frees the handle and any streaming query's result, so queries must not be used after the
// connection is destroyed.
TMysqlConnection::~TMysqlConnection() { Close(); }

namespace {

struct HostPort {
  std::string host;
  int port;
};

// The hosts of `server`: one, or each entry of a comma-separated list, "host", "host:port" or
// "[v6 address]:port" (a host without a port takes `port`).
std::vector<HostPort> HostsOf(const std::string& server, int port) {
  // A single server string is not split, so a bare IPv6 address or "host:port" without a comma
  // stays whole as the host.
  if (server.find(',') == std::string::npos) return {{Trim(server), port}};
  std::vector<HostPort> hosts;
  size_t pos = 0;
  // The <= lets a final entry after the last comma be read; empty entries, as from a trailing
  // comma, are skipped.
  while (pos <= server.size()) {
    size_t comma = server.find(',', pos);
    if (comma == std::string::npos) comma = server.size();
    const std::string entry = Trim(server.substr(pos, comma - pos));
    pos = comma + 1;
    if (entry.empty()) continue;
    HostPort h{entry, port};
    size_t colon = std::string::npos;
    if (entry.front() == '[') {
      const size_t close = entry.find(']');
      if (close != std::string::npos) {
        h.host = entry.substr(1, close - 1);
        if (close + 1 < entry.size() && entry[close + 1] == ':') colon = close + 1;
      }
    } else if (entry.find(':') == entry.rfind(':')) {
      colon = entry.find(':');
      if (colon != std::string::npos) h.host = entry.substr(0, colon);
    }
    if (colon != std::string::npos) {
      // "db2:3308" gives host db2, port 3308; "[::1]:3307" gives host ::1, port 3307; a port
      // outside 1 to 65535 fails the whole list.
      const int64_t p = StrToIntDef(entry.substr(colon + 1), -1);
      if (p < 1 || p > 65535)
        throw DatabaseError("Can not connect to MySQL server host list " + server + ": \"" + entry + "\" has no valid port");
      h.port = static_cast<int>(p);
    }
    hosts.push_back(std::move(h));
  }
  // A list made only of commas still yields one attempt with an empty host.
  if (hosts.empty()) hosts.push_back({"", port});
  return hosts;
}

// Empty when the session `m` can be used; otherwise why not: a Galera cluster node (wsrep on)
// that is not ready (wsrep_ready OFF: outside the cluster's primary component, or still
// joining) refuses every statement.
std::string NotReadyReason(MYSQL* m) {
  // Runs sql, stores column `column` of the first row in value (empty when missing or NULL), and
  // returns false only when the query or result fails.
  auto first = [m](const char* sql, int column, std::string& value) -> bool {
    if (mysql_real_query(m, sql, static_cast<unsigned long>(std::strlen(sql))) != 0) return false;
    MYSQL_RES* res = mysql_store_result(m);
    if (!res) return false;
    MYSQL_ROW row = mysql_fetch_row(res);
    value = row && row[column] ? row[column] : "";
    mysql_free_result(res);
    return true;
  };
  std::string on, ready;
  if (!first("select @@global.wsrep_on", 0, on)) {
    // A server without the wsrep variables is no cluster node.
    return mysql_errno(m) == 1193 ? std::string() : std::string(mysql_error(m));
  }
  // wsrep off means a standalone server, which is always usable.
  if (on != "1") return {};
  if (!first("SHOW GLOBAL STATUS LIKE 'wsrep_ready'", 1, ready)) return mysql_error(m);
  if (SameText(ready, "ON")) return {};
  return "the Galera node is not ready for use (wsrep_ready " + (ready.empty() ? std::string("unknown") : ready) +
         "): it is outside the cluster's primary component or still joining";
}

}  // namespace

// Tries each host in order with a fresh handle; the first that connects, and for a list also
// passes the node readiness check, becomes mysql_. All failures are joined into one error carrying
// the last error code.
void TMysqlConnection::Open() {
  Close();
  connectedHost_.clear();
  const std::string socket = Option("Socket");
  // A host list is tried here, host by host in its order (the client library's own list
  // gives up at a host that does not answer at all; here that host costs the connect
  // time-out and the next one is tried).
  const std::vector<HostPort> hosts = HostsOf(Server, Port);
  const bool list = Server.find(',') != std::string::npos;
  std::string failures;
  unsigned code = 0;
  for (const HostPort& h : hosts) {
    MYSQL* m = mysql_init(nullptr);
    if (!m) throw DatabaseError("Can not connect to MySQL server " + Describe() + ": out of memory");
    unsigned t = static_cast<unsigned>(ConnectTimeout);
    if (t) mysql_optionsv(m, MYSQL_OPT_CONNECT_TIMEOUT, &t);
    unsigned rt = static_cast<unsigned>(ReadTimeout), wt = static_cast<unsigned>(WriteTimeout);
    if (rt) mysql_optionsv(m, MYSQL_OPT_READ_TIMEOUT, &rt);
    if (wt) mysql_optionsv(m, MYSQL_OPT_WRITE_TIMEOUT, &wt);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    my_bool reconnect = 0;
    // Automatic reconnect stays off, so a dropped session surfaces as lost_ instead of silently
    // losing prepared statements and session state.
    mysql_optionsv(m, MYSQL_OPT_RECONNECT, &reconnect);
    if (StrToBoolDef(Option("LocalInfile"), false)) {
      unsigned on = 1;
      mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &on);
    }
    std::string host = h.host;
    if (socket.empty() && h.port > 0 && (host.empty() || SameText(host, "localhost"))) host = "127.0.0.1";
    if (socket.empty() && h.port > 0) {
      unsigned proto = MYSQL_PROTOCOL_TCP;
      mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &proto);
    }
    std::string why;
    if (mysql_real_connect(m, host.empty() ? nullptr : host.c_str(), Username.c_str(), Password.c_str(),
                           Database.empty() ? nullptr : Database.c_str(), static_cast<unsigned>(h.port > 0 ? h.port : 0),
                           socket.empty() ? nullptr : socket.c_str(), CLIENT_MULTI_RESULTS)) {
      // From a list, a cluster node that would refuse every statement is passed over too.
      if (list) why = NotReadyReason(m);
      if (why.empty()) {
        mysql_ = m;
        connectedHost_ = (host.empty() ? "localhost" : host) + (h.port > 0 ? ":" + IntToStr(h.port) : "");
        break;
      }
      code = 1047;  // ER_UNKNOWN_COM_ERROR, the server's own code for such a node
    } else {
      why = mysql_error(m);
      code = mysql_errno(m);
    }
    if (!failures.empty()) failures += "; ";
    // Only list failures name the host; a port of 0 or less is shown as 3306.
    if (list) failures += (host.empty() ? "localhost" : host) + ":" + IntToStr(h.port > 0 ? h.port : 3306) + ": ";
    failures += why;
    // Closes both refused connections and failed handles before the next host.
    mysql_close(m);
  }
  if (!mysql_) {
    std::string msg = "Can not connect to MySQL server " + Describe() + " as user '" + Username + "'";
    if (!Database.empty()) msg += ", database '" + Database + "'";
    throw DatabaseError(msg + ": " + failures, code);
  }
  lost_ = false;
  inTransaction_ = false;
  // -1 means not yet asked; AllowsLocalInfile fills it in once per session.
  localInfile_ = -1;
  // The infile handler belongs to the handle, so each new session needs it installed.
  GuardLocalInfile();
  // Invalidates prepared statements from earlier sessions.
  ++generation_;
  // Kept for CancelRunning, which must know the session id without touching the handle.
  sessionId_ = mysql_thread_id(mysql_);
}

// For a host list, shows which host is in use once connected.
std::string TMysqlConnection::Describe() const {
  if (Server.find(',') == std::string::npos) return TDacConnection::Describe();
  if (connectedHost_.empty()) return "host list " + Server;
  return connectedHost_ + " (host list " + Server + ")";
}

// The streaming query is abandoned first because mysql_close frees the handle its result belongs
// to.
void TMysqlConnection::Close() {
  sessionId_ = 0;
  if (streaming_) {
    streaming_->Abandon();
    streaming_ = nullptr;
  }
  if (mysql_) {
    mysql_close(mysql_);
    mysql_ = nullptr;
  }
  CloseDeferred();  // invalidated by mysql_close: only their memory is left
  lost_ = false;
  inTransaction_ = false;
}

// A handle whose session was lost counts as disconnected even before Close.
bool TMysqlConnection::Connected() const { return mysql_ != nullptr && !lost_; }

bool TMysqlConnection::Ping() {
  if (!Connected()) return false;
  // Nothing can be sent while a result streams, so no ping is attempted.
  if (streaming_ || Busy()) return true;  // busy reading: alive by definition
  if (mysql_ping(mysql_) != 0) {
    lost_ = true;
    return false;
  }
  return true;
}

// When not connected or given an empty name, only Database changes, to be used by the next Open.
void TMysqlConnection::ChangeDatabase(const std::string& name) {
  if (Connected() && !name.empty()) {
    if (streaming_) throw DatabaseError("The MySQL connection to " + Describe() + " is busy reading a result");
    if (Busy()) throw DatabaseError("The MySQL connection to " + Describe() + " is busy " + busy_ + "\r\nIt can not change its database to " + name);
    // Backticks in the name are doubled only for the logged and error text; mysql_select_db
    // receives the name as is.
    LogStatement("USE `" + ReplaceAll(name, "`", "``") + "`");
    if (mysql_select_db(mysql_, name.c_str()) != 0) ThrowLastError("USE `" + ReplaceAll(name, "`", "``") + "`");
  }
  Database = name;
}

// Every query made here borrows this connection by reference.
std::unique_ptr<TDacQuery> TMysqlConnection::NewQuery() { return std::make_unique<TMysqlQuery>(*this); }

void TMysqlConnection::RunText(const std::string& sql) {
  auto q = NewQuery();
  // Turning off parameter checking sends the text as is and keeps colons in it from being read as
  // parameters.
  q->SetParamCheck(false);
  q->SetSQL(sql);
  q->ExecSQL();
}

void TMysqlConnection::StartTransaction() {
  RunText("START TRANSACTION");
  // The flag is set only after the statement succeeds; on failure it keeps its earlier value.
  inTransaction_ = true;
}

void TMysqlConnection::Commit() {
  RunText("COMMIT");
  inTransaction_ = false;
}

// The flag is cleared before running, so it is false even if ROLLBACK throws or there is no
// session.
void TMysqlConnection::Rollback() {
  inTransaction_ = false;
  if (Connected()) RunText("ROLLBACK");
}

std::string TMysqlConnection::EscapeString(std::string_view text) const {
  if (!Connected()) return EscapeWithBackslashes(text);
  // mysql_real_escape_string needs up to twice the input plus a terminator.
  std::string out(text.size() * 2 + 1, '\0');
  unsigned long n = mysql_real_escape_string(mysql_, out.data(), text.data(), static_cast<unsigned long>(text.size()));
  // On its error return the charset-independent backslash form is used instead.
  if (n == static_cast<unsigned long>(-1)) return EscapeWithBackslashes(text);
  out.resize(n);
  return out;
}

std::string TMysqlConnection::ServerVersion() const {
  return mysql_ ? std::string(mysql_get_server_info(mysql_)) : std::string();
}

// Returns default limits when the variables are unknown or wsrep is off for the session; the row
// and byte limits are read only for a Galera node.
TMysqlConnection::WriteSetLimits TMysqlConnection::ReadWriteSetLimits() {
  WriteSetLimits limits;
  const std::string sql = "select @@session.wsrep_on, @@global.wsrep_max_ws_rows, @@global.wsrep_max_ws_size";
  if (!Connected()) throw DatabaseError("Not connected to MySQL server " + Describe() + "; can not run: " + sql, CR_SERVER_LOST);
  if (streaming_) throw DatabaseError("The MySQL connection to " + Describe() + " is busy reading a result; can not run: " + sql);
  LogStatement(sql);
  if (mysql_real_query(mysql_, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    if (mysql_errno(mysql_) == 1193) return limits;  // unknown system variable: no wsrep here
    ThrowLastError(sql);
  }
  MYSQL_RES* res = mysql_store_result(mysql_);
  if (!res) ThrowLastError(sql);
  // NULL row values give a limit of 0.
  if (MYSQL_ROW row = mysql_fetch_row(res); row && row[0] && std::strcmp(row[0], "1") == 0) {
    limits.Rows = row[1] ? StrToIntDef(row[1], 0) : 0;
    limits.Bytes = row[2] ? StrToIntDef(row[2], 0) : 0;
  }
  mysql_free_result(res);
  return limits;
}

namespace {
// LOAD DATA LOCAL requests that the program did not make are refused.
int RefuseInfileInit(void** ptr, const char*, void*) {
  *ptr = nullptr;
  // A nonzero return from init makes the client library fail the load and ask RefuseInfileError
  // for the message.
  return 1;
}
// Read and end do nothing useful because init already refused.
int RefuseInfileRead(void*, char*, unsigned int) { return -1; }
void RefuseInfileEnd(void*) {}
// Writes the refusal text into the library's buffer, cut to len by snprintf.
int RefuseInfileError(void*, char* msg, unsigned int len) {
  std::snprintf(msg, len, "%s", "LOAD DATA LOCAL is answered only with the rows of the program's own loads");
  return 2000;
}
}  // namespace

void TMysqlConnection::GuardLocalInfile() {
  if (mysql_)
    mysql_set_local_infile_handler(mysql_, &RefuseInfileInit, &RefuseInfileRead, &RefuseInfileEnd, &RefuseInfileError,
                                   nullptr);
}

// Answers false without a session, when the capability query fails or when CLIENT_MYSQL marks a
// MySQL server; otherwise checks the MariaDB bulk flag.
bool TMysqlConnection::SupportsBulkExecution() const {
  if (!mysql_) return false;
  unsigned long caps = 0, extended = 0;
  if (mariadb_get_infov(mysql_, MARIADB_CONNECTION_SERVER_CAPABILITIES, &caps) != 0) return false;
  if (caps & CLIENT_MYSQL) return false;  // a MySQL server: no bulk execution
  if (mariadb_get_infov(mysql_, MARIADB_CONNECTION_EXTENDED_SERVER_CAPABILITIES, &extended) != 0) return false;
  // The extended capabilities arrive as the upper 32 bits of the 64-bit flag set, so the flag is
  // shifted down to match.
  return (extended & (MARIADB_CLIENT_STMT_BULK_OPERATIONS >> 32)) != 0;
}

// Needs both the LocalInfile option and the server's local_infile setting; the server answer is
// asked once per session and cached.
bool TMysqlConnection::AllowsLocalInfile() {
  if (!StrToBoolDef(Option("LocalInfile"), false) || !Connected()) return false;
  if (localInfile_ >= 0) return localInfile_ != 0;
  const std::string sql = "select @@global.local_infile";
  if (streaming_)
    throw DatabaseError("The MySQL connection to " + Describe() + " is busy reading a result; can not run: " + sql);
  LogStatement(sql);
  if (mysql_real_query(mysql_, sql.data(), static_cast<unsigned long>(sql.size())) != 0) ThrowLastError(sql);
  MYSQL_RES* res = mysql_store_result(mysql_);
  if (!res) ThrowLastError(sql);
  const MYSQL_ROW row = mysql_fetch_row(res);
  // The variable may come back as 1 or ON.
  localInfile_ = row && row[0] && (std::strcmp(row[0], "1") == 0 || SameText(row[0], "ON")) ? 1 : 0;
  mysql_free_result(res);
  return localInfile_ != 0;
}

unsigned long TMysqlConnection::ThreadId() const { return mysql_ ? mysql_thread_id(mysql_) : 0; }

bool TMysqlConnection::CancelRunning(std::string* error) {
  // Read from sessionId_ rather than the handle; Close sets it to 0.
  const unsigned long id = sessionId_;
  if (id == 0) {
    if (error) *error = "Not connected to MySQL server " + Describe() + ": there is no statement to stop";
    return false;
  }
  // A short-lived second session of the same user asks the server to stop the statement; the
  // running one then ends with "Query execution was interrupted".
  TMysqlConnection killer;
  // Same server and credentials with short time-outs, so a stuck server cannot hold the caller
  // long.
  killer.CopySettingsFrom(*this);
  killer.ConnectTimeout = 3;
  killer.ReadTimeout = 3;
  killer.WriteTimeout = 3;
  // KILL QUERY ends only the running statement; the session itself stays open.
  const std::string sql = "KILL QUERY " + std::to_string(id);
  try {
    killer.Open();
    killer.RunText(sql);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = std::string("Can not stop the running statement on MySQL server ") + Describe() + ": " + e.what();
    return false;
  }
}

void TMysqlConnection::AcquireStream(TMysqlQuery* query) { streaming_ = query; }
// Only the query that holds the stream can release it; releasing then closes the statements queued
// while it streamed.
void TMysqlConnection::ReleaseStream(TMysqlQuery* query) {
  if (streaming_ == query) {
    streaming_ = nullptr;
    CloseDeferred();
  }
}

void TMysqlConnection::DeferClose(MYSQL_STMT* stmt) { deferred_.push_back(stmt); }

void TMysqlConnection::CloseDeferred() {
  // The list is moved out first, so deferred_ is empty before any close runs.
  auto pending = std::move(deferred_);
  deferred_.clear();
  for (MYSQL_STMT* s : pending) mysql_stmt_close(s);
}

// Always throws. Without a handle it reports a server-gone error, which counts as lost; a lost
// session also ends the transaction flag.
void TMysqlConnection::ThrowLastError(std::string_view sql) {
  unsigned code = mysql_ ? mysql_errno(mysql_) : CR_SERVER_GONE_ERROR;
  std::string msg = mysql_ ? mysql_error(mysql_) : "not connected";
  if (IsConnectionLost(code)) {
    lost_ = true;
    inTransaction_ = false;
    msg += " (MySQL server " + Describe() + ")";
  }
  ThrowSqlError(sql, msg, code);
}

// Builds an INFORMATION_SCHEMA query from the restrictions and returns it already open; schema
// falls back from TABLE_SCHEMA to TABLE_CATALOG to the current database.
std::unique_ptr<TDacQuery> TMysqlConnection::OpenMetadata(TDacMetaKind kind, const TDacRestrictions& r) {
  auto get = [&](const char* name) {
    auto it = r.find(name);
    return it == r.end() ? std::string() : Trim(it->second);
  };
  std::string schema = get("TABLE_SCHEMA");
  if (schema.empty()) schema = get("TABLE_CATALOG");
  if (schema.empty()) schema = Database;
  std::string table = get("TABLE_NAME");
  std::string type = get("TABLE_TYPE");
  // INFORMATION_SCHEMA names plain tables "BASE TABLE".
  if (SameText(type, "TABLE")) type = "BASE TABLE";

  // The plain equality lets the server open only the named table; the binary one makes the
  // match exact whatever the catalogue's collation.
  std::string where = " WHERE TABLE_SCHEMA = :schema AND BINARY TABLE_SCHEMA = BINARY :schema";
  // Each name appears twice, so binding by position fills four markers for two names.
  if (!table.empty()) where += " AND TABLE_NAME = :table AND BINARY TABLE_NAME = BINARY :table";
  std::string sql;
  // Only Tables filters by type; the other kinds ignore TABLE_TYPE.
  switch (kind) {
    case TDacMetaKind::Tables:
      sql = "SELECT TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE FROM INFORMATION_SCHEMA.TABLES" + where;
      if (!type.empty()) sql += " AND TABLE_TYPE = :type";
      sql += " ORDER BY TABLE_NAME";
      break;
    case TDacMetaKind::Columns:
      sql = "SELECT TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION AS POSITION, DATA_TYPE, "
            "CHARACTER_MAXIMUM_LENGTH AS DATA_LENGTH, NUMERIC_PRECISION AS DATA_PRECISION, "
            "NUMERIC_SCALE AS DATA_SCALE, CASE IS_NULLABLE WHEN 'YES' THEN 1 ELSE 0 END AS NULLABLE, "
            "COLUMN_DEFAULT AS DEFAULT_VALUE FROM INFORMATION_SCHEMA.COLUMNS" +
            where + " ORDER BY TABLE_NAME, ORDINAL_POSITION";
      break;
    case TDacMetaKind::Indexes:
      // MIN over the index's rows makes UNIQUE 1 only when every row has NON_UNIQUE 0; ordering by
      // INDEX_NAME <> 'PRIMARY' lists the primary key first, since false sorts before true.
      sql = "SELECT TABLE_SCHEMA, TABLE_NAME, INDEX_NAME, MIN(CASE NON_UNIQUE WHEN 0 THEN 1 ELSE 0 END) AS `UNIQUE` "
            "FROM INFORMATION_SCHEMA.STATISTICS" +
            where + " GROUP BY TABLE_SCHEMA, TABLE_NAME, INDEX_NAME ORDER BY TABLE_NAME, INDEX_NAME <> 'PRIMARY', INDEX_NAME";
      break;
    case TDacMetaKind::IndexColumns:
      sql = "SELECT TABLE_SCHEMA, TABLE_NAME, INDEX_NAME, COLUMN_NAME, SEQ_IN_INDEX AS COLUMN_POSITION "
            "FROM INFORMATION_SCHEMA.STATISTICS" +
            where + " ORDER BY TABLE_NAME, INDEX_NAME <> 'PRIMARY', INDEX_NAME, SEQ_IN_INDEX";
      break;
  }
  // Parameter checking stays on here, so the :schema, :table and :type names are bound.
  auto q = NewQuery();
  q->SetSQL(sql);
  q->Params()["schema"] = TDacValue::Text(schema);
  if (!table.empty()) q->Params()["table"] = TDacValue::Text(table);
  if (!type.empty() && kind == TDacMetaKind::Tables) q->Params()["type"] = TDacValue::Text(type);
  q->Open();
  return q;
}

// Each call returns a new, unopened connection.
std::unique_ptr<TDacConnection> TMysqlProvider::CreateConnection() const {
  return std::make_unique<TMysqlConnection>();
}

// Makes the provider available under the name "MySQL".
void RegisterMysqlProvider() { RegisterDacProvider<TMysqlProvider>("MySQL"); }

}  // namespace veltrastor
