#include "dbf/engine/DBFDirectCommand.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cstring>

#include "app/Log.h"
#include "dbf/engine/DBFConnection.h"
#include "dbf/engine/DBFData.h"
#include "dbf/engine/DBFDatabase.h"
#include "dbf/engine/DBFFileStatement.h"
#include "dbf/engine/DBFSQLInfo.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

constexpr std::string_view kNoSuchTable = "no such table:";

bool OnlyBlanksAndComments(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c <= ' ' || c == ';') {
      ++i;
    } else if (s.substr(i, 2) == "--") {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (s.substr(i, 2) == "/*") {
      size_t e = s.find("*/", i + 2);
      i = e == std::string_view::npos ? s.size() : e + 2;
    } else {
      return false;
    }
  }
  return true;
}

// Reads an identifier at `i` (bare, "double", [bracket] or `back` quoted); false when none.
bool SkipIdentifier(std::string_view s, size_t& i) {
  if (i >= s.size()) return false;
  const char open = s[i];
  const char close = open == '"' ? '"' : open == '[' ? ']' : open == '`' ? '`' : 0;
  if (close) {
    size_t e = s.find(close, i + 1);
    if (e == std::string_view::npos || e == i + 1) return false;
    i = e + 1;
    return true;
  }
  const size_t b = i;
  while (i < s.size() && (std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_' ||
                          static_cast<unsigned char>(s[i]) >= 0x80))
    ++i;
  return i > b && !std::isdigit(static_cast<unsigned char>(s[b]));
}

void SkipBlanks(std::string_view s, size_t& i) {
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
}

bool SkipWord(std::string_view s, size_t& i, std::string_view word) {
  if (s.size() - i < word.size() || !SameText(s.substr(i, word.size()), word)) return false;
  i += word.size();
  return i == s.size() || static_cast<unsigned char>(s[i]) <= ' ' || s[i] == '*' || s[i] == '"' ||
         s[i] == '[' || s[i] == '`';
}

// True for "select * from T" and "select a, b from T" (names plain or quoted, T possibly
// qualified by a schema), with nothing after the table but blanks and one ";": the statements
// whose rows are the table's records in file order, unchanged. `table` is set to T as written
// (without its schema).
bool IsWholeTableSelect(std::string_view s, std::string_view& table) {
  size_t i = 0;
  SkipBlanks(s, i);
  if (!SkipWord(s, i, "select")) return false;
  SkipBlanks(s, i);
  if (i < s.size() && s[i] == '*') {
    ++i;
  } else {
    for (;;) {
      if (!SkipIdentifier(s, i)) return false;
      SkipBlanks(s, i);
      if (i >= s.size() || s[i] != ',') break;
      ++i;
      SkipBlanks(s, i);
    }
  }
  SkipBlanks(s, i);
  if (!SkipWord(s, i, "from")) return false;
  SkipBlanks(s, i);
  size_t start = i;
  if (!SkipIdentifier(s, i)) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    start = i;
    if (!SkipIdentifier(s, i)) return false;
  }
  table = s.substr(start, i - start);
  SkipBlanks(s, i);
  if (i < s.size() && s[i] == ';') ++i;
  SkipBlanks(s, i);
  return i == s.size();
}

// Skips `word` (any case) when no letter, digit or "_" follows it.
bool SkipKeyword(std::string_view s, size_t& i, std::string_view word) {
  if (s.size() - i < word.size() || !SameText(s.substr(i, word.size()), word)) return false;
  const size_t e = i + word.size();
  if (e < s.size() && (std::isalnum(static_cast<unsigned char>(s[e])) || s[e] == '_' ||
                       static_cast<unsigned char>(s[e]) >= 0x80))
    return false;
  i = e;
  return true;
}

bool SkipChar(std::string_view s, size_t& i, char c) {
  SkipBlanks(s, i);
  if (i >= s.size() || s[i] != c) return false;
  ++i;
  SkipBlanks(s, i);
  return true;
}

// True for "select count(1) from (S) a" (count(*) too, the alias optional, "as" allowed, one
// ";" after it), setting `inner` to S: the statement a reader counts the rows of S with.
bool IsCountOfSubquery(std::string_view s, std::string_view& inner) {
  size_t i = 0;
  SkipBlanks(s, i);
  if (!SkipKeyword(s, i, "select")) return false;
  SkipBlanks(s, i);
  if (!SkipKeyword(s, i, "count") || !SkipChar(s, i, '(')) return false;
  if (i >= s.size() || (s[i] != '1' && s[i] != '*')) return false;
  ++i;
  if (!SkipChar(s, i, ')') || !SkipKeyword(s, i, "from") || !SkipChar(s, i, '(')) return false;
  const size_t open = i;
  size_t j = s.size();
  while (j > open && static_cast<unsigned char>(s[j - 1]) <= ' ') --j;
  if (j > open && s[j - 1] == ';') --j;
  while (j > open && static_cast<unsigned char>(s[j - 1]) <= ' ') --j;
  // The alias, if any, is one identifier (after "as"); what precedes it closes the subquery.
  size_t close = s.rfind(')', j);
  if (close == std::string_view::npos || close < open) return false;
  size_t k = close + 1;
  SkipBlanks(s, k);
  if (k < j) {
    if (SkipKeyword(s, k, "as")) SkipBlanks(s, k);
    if (!SkipIdentifier(s, k) || k != j) return false;
  }
  inner = s.substr(open, close - open);
  return true;
}

}  // namespace

sqlite3_stmt* TDBFDirectCommand::Prepare(TDBFDatabase& database, const std::string& sql, size_t offset,
                                         size_t& tail) {
  sqlite3* db = database.Handle();
  if (TDBFFileStatement::Recognise(sql, offset, tail)) {
    try {
      if (TDBFFileStatement::Execute(database, std::string_view(sql).substr(offset, tail - offset))) return nullptr;
    } catch (const std::exception& e) {
      ThrowSqlError(sql, e.what());
    }
  }
  const char* start = sql.c_str() + offset;
  const int bytes = static_cast<int>(sql.size() - offset);
  // Each round either declares one more table or ends; the folder has finitely many.
  for (size_t round = 0;; ++round) {
    sqlite3_stmt* stmt = nullptr;
    const char* rest = nullptr;
    int rc = sqlite3_prepare_v2(db, start, bytes, &stmt, &rest);
    if (rc == SQLITE_OK) {
      tail = rest ? static_cast<size_t>(rest - sql.c_str()) : sql.size();
      return stmt;
    }
    std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    size_t at = message.find(kNoSuchTable);
    if (at != std::string::npos && round <= database.Tables().Count() + 64) {
      std::string name = Trim(std::string_view(message).substr(at + kNoSuchTable.size()));
      if (database.AcquireTable(name)) continue;
    }
    ThrowSqlError(sql, message, static_cast<unsigned>(rc));
  }
}

std::string TDBFDirectCommand::QuoteKeywordFunctions(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 8);
  size_t i = 0;
  auto isWord = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {  // literal or quoted name: copied whole
      char close = c == '[' ? ']' : c;
      size_t e = i + 1;
      for (;;) {
        e = sql.find(close, e);
        if (e == std::string_view::npos) { e = sql.size(); break; }
        if (close != ']' && e + 1 < sql.size() && sql[e + 1] == close) { e += 2; continue; }
        ++e;
        break;
      }
      out.append(sql.substr(i, e - i));
      i = e;
    } else if (sql.substr(i, 2) == "--") {
      size_t e = sql.find('\n', i);
      e = e == std::string_view::npos ? sql.size() : e;
      out.append(sql.substr(i, e - i));
      i = e;
    } else if (sql.substr(i, 2) == "/*") {
      size_t e = sql.find("*/", i + 2);
      e = e == std::string_view::npos ? sql.size() : e + 2;
      out.append(sql.substr(i, e - i));
      i = e;
    } else if (isWord(c)) {
      size_t e = i;
      while (e < sql.size() && isWord(sql[e])) ++e;
      std::string_view word = sql.substr(i, e - i);
      size_t k = e;
      while (k < sql.size() && (sql[k] == ' ' || sql[k] == '\t' || sql[k] == '\r' || sql[k] == '\n')) ++k;
      if ((SameText(word, "LEFT") || SameText(word, "RIGHT")) && k < sql.size() && sql[k] == '(') {
        out += '"';
        out.append(word);
        out += '"';
      } else {
        out.append(word);
      }
      i = e;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

namespace {

constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// A NUMERIC(p, s) value is nearly always a decimal of at most s places. When value is exactly
// the double nearest to n / 10^s (n an integer of at most 15 digits), the shortest text that
// reads back as value has at most s decimals (no other text of s decimals lies within half a
// unit of the last place of such a value), so it is n written with s decimals, the zeros its
// shortest form drops being the padding to s. Writes that text and returns its end, or nullptr
// when value is not such a decimal.
char* FixedDecimalsTo(char* out, double value, int decimals) {
  if (decimals < 0 || decimals > 15) return nullptr;
  const double scaled = value * kPow10[decimals];
  if (!(std::fabs(scaled) < 1e15)) return nullptr;  // also NaN and the infinities
  const long long n = std::llround(scaled);
  if (static_cast<double>(n) / kPow10[decimals] != value) return nullptr;
  if (n == 0 && std::signbit(value)) return nullptr;  // -0 keeps its sign
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, n < 0 ? -n : n).ptr;
  int count = static_cast<int>(end - digits);
  if (n < 0) *out++ = '-';
  if (count <= decimals) {  // 0.00ddd
    *out++ = '0';
    *out++ = '.';
    for (int k = count; k < decimals; ++k) *out++ = '0';
    std::memcpy(out, digits, static_cast<size_t>(count));
    return out + count;
  }
  const int whole = count - decimals;
  std::memcpy(out, digits, static_cast<size_t>(whole));
  out += whole;
  if (decimals > 0) {
    *out++ = '.';
    std::memcpy(out, digits + whole, static_cast<size_t>(decimals));
    out += decimals;
  }
  return out;
}

}  // namespace

void AssignReal(std::string& out, double value, int minDecimals) {
  if (std::isnan(value)) {
    out.assign("NaN");
    return;
  }
  if (std::isinf(value)) {
    out.assign(value < 0 ? "-Infinity" : "Infinity");
    return;
  }
  char buf[400];
  if (minDecimals >= 0) {
    if (char* end = FixedDecimalsTo(buf, value, minDecimals)) {
      out.assign(buf, end);
      return;
    }
  }
  std::to_chars_result r;
  if (minDecimals >= 0 && std::fabs(value) < 1e21) r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  else r = std::to_chars(buf, buf + sizeof buf, value);
  out.assign(buf, r.ptr);
  if (minDecimals > 0 && out.find_first_of("eE") == std::string::npos) {
    size_t dot = out.find('.');
    int have = dot == std::string::npos ? 0 : static_cast<int>(out.size() - dot - 1);
    if (dot == std::string::npos) out += '.';
    if (have < minDecimals) out.append(static_cast<size_t>(minDecimals - have), '0');
  }
}

std::string FormatReal(double value, int minDecimals) {
  std::string s;
  AssignReal(s, value, minDecimals);
  return s;
}

TDBFDirectRecordSet::TDBFDirectRecordSet(TDBFConnection& connection) : connection_(connection) {}

TDBFDirectRecordSet::~TDBFDirectRecordSet() {
  if (scanFile_) scanData_->ReleaseFile(scanFile_);  // as finalizing gives back SQLite's cursor
  if (stmt_) sqlite3_finalize(stmt_);
}

void TDBFDirectRecordSet::Fail() {
  std::string message = sqlite3_errmsg(connection_.Engine().Handle());
  int code = sqlite3_errcode(connection_.Engine().Handle());
  Finish();
  ThrowSqlError(sql_, message, static_cast<unsigned>(code));
}

void TDBFDirectRecordSet::Bind(sqlite3_stmt* stmt) {
  if (!paramCheck_) return;
  const int n = sqlite3_bind_parameter_count(stmt);
  for (int i = 1; i <= n; ++i) {
    const char* name = sqlite3_bind_parameter_name(stmt, i);
    if (!name) continue;
    const TDacValue* v = params_.Find(name + 1);
    if (!v) continue;  // an unset parameter is NULL
    int rc = SQLITE_OK;
    switch (v->GetKind()) {
      case TDacValue::Kind::Null: rc = sqlite3_bind_null(stmt, i); break;
      case TDacValue::Kind::Int: rc = sqlite3_bind_int64(stmt, i, v->AsInt()); break;
      case TDacValue::Kind::Float: rc = sqlite3_bind_double(stmt, i, v->AsFloat()); break;
      case TDacValue::Kind::Text:
        rc = sqlite3_bind_text64(stmt, i, v->AsText().data(), v->AsText().size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
      case TDacValue::Kind::Bytes:
        rc = sqlite3_bind_blob64(stmt, i, v->AsText().data(), v->AsText().size(), SQLITE_TRANSIENT);
        break;
    }
    if (rc != SQLITE_OK) {
      sqlite3_finalize(stmt);
      ThrowSqlError(sql_, std::string("Cannot bind the parameter ") + name + ": " + sqlite3_errstr(rc),
                    static_cast<unsigned>(rc));
    }
  }
}

// Runs every statement of the text; the last one stays current when `keepLast` (its first
// step taken), the others run to their end.
void TDBFDirectRecordSet::RunStatements(bool keepLast) {
  TDBFDatabase& db = connection_.Engine();
  connection_.LogStatement(sql_);
  warningsAtOpen_ = db.WarningCount();
  const std::string sql = TDBFDirectCommand::QuoteKeywordFunctions(sql_);
  size_t offset = 0;
  while (offset < sql.size() && !OnlyBlanksAndComments(std::string_view(sql).substr(offset))) {
    size_t tail = sql.size();
    const size_t start = offset;
    sqlite3_stmt* stmt = nullptr;
    try {
      stmt = TDBFDirectCommand::Prepare(db, sql, offset, tail);
    } catch (const DatabaseError& e) {  // report the statement as it was given
      std::string text = e.what();
      ThrowSqlError(sql_, text.substr(std::min(text.size(), text.find("\r\n") + 2)), e.ServerCode());
    }
    offset = tail;
    const bool last = offset >= sql.size() || OnlyBlanksAndComments(std::string_view(sql).substr(offset));
    if (!stmt) {  // a file statement, carried out already
      if (last && keepLast) {
        done_ = true;
        fields_.clear();
        return;
      }
      continue;
    }
    Bind(stmt);
    stmt_ = stmt;
    if (last && keepLast &&
        (PlanScan(std::string_view(sql).substr(start, tail - start)) ||
         PlanCount(std::string_view(sql).substr(start, tail - start)))) {
      Describe();
      return;
    }
    int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail();
    if (last && keepLast) {
      pendingRow_ = rc == SQLITE_ROW;
      done_ = rc == SQLITE_DONE;
      Describe();
      return;
    }
    while (rc == SQLITE_ROW) rc = sqlite3_step(stmt_);
    if (rc != SQLITE_DONE) Fail();
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

void TDBFDirectRecordSet::Describe() {
  const int n = sqlite3_column_count(stmt_);
  fields_.assign(static_cast<size_t>(n), TDacFieldDesc());
  decl_.assign(static_cast<size_t>(n), std::string());
  minDecimals_.assign(static_cast<size_t>(n), -1);
  boolean_.assign(static_cast<size_t>(n), false);
  text_.assign(static_cast<size_t>(n), std::string());
  for (int i = 0; i < n; ++i) {
    auto& f = fields_[static_cast<size_t>(i)];
    const char* name = sqlite3_column_name(stmt_, i);
    f.Name = name ? name : "";
    const char* d = sqlite3_column_decltype(stmt_, i);
    std::string decl = d ? d : "";
    decl_[static_cast<size_t>(i)] = decl;
    std::string base = UpperCase(Trim(decl.substr(0, decl.find('('))));
    int a = 0, b = 0;
    if (size_t open = decl.find('('); open != std::string::npos) {
      const char* p = decl.c_str() + open + 1;
      const char* end = decl.c_str() + decl.size();
      auto r = std::from_chars(p, end, a);
      p = r.ptr;
      while (p < end && (*p == ',' || *p == ' ')) ++p;
      std::from_chars(p, end, b);
    }
    f.NativeType = base;
    if (base == "VARCHAR") { f.DataType = TDacDataType::String; f.Length = a; }
    else if (base == "TEXT") f.DataType = TDacDataType::Memo;
    else if (base == "NUMERIC TEXT") {  // exact decimal text (DBFData.h): a decimal as any other
      f.NativeType = "NUMERIC";
      f.DataType = TDacDataType::Decimal; f.Precision = a; f.Scale = b; minDecimals_[static_cast<size_t>(i)] = b;
    }
    else if (base == "NUMERIC") { f.DataType = TDacDataType::Decimal; f.Precision = a; f.Scale = b; minDecimals_[static_cast<size_t>(i)] = b; }
    else if (base == "BIGINT") f.DataType = TDacDataType::LargeInt;
    else if (base == "INTEGER") f.DataType = TDacDataType::Integer;
    else if (base == "DOUBLE") f.DataType = TDacDataType::Float;
    else if (base == "MONEY" || base == "MONEY TEXT") { f.NativeType = "MONEY"; f.DataType = TDacDataType::Decimal; f.Precision = 19; f.Scale = 4; minDecimals_[static_cast<size_t>(i)] = 4; }
    else if (base == "DATE") f.DataType = TDacDataType::Date;
    else if (base == "DATETIME") f.DataType = TDacDataType::DateTime;
    else if (base == "BOOLEAN") { f.DataType = TDacDataType::Boolean; boolean_[static_cast<size_t>(i)] = true; }
    else if (base == "VARBYTES") { f.DataType = TDacDataType::Bytes; f.Length = a; f.Binary = true; }
    else if (base == "BLOB") { f.DataType = TDacDataType::Blob; f.Binary = true; }
  }
}

void TDBFDirectRecordSet::Open() {
  Close();
  RunStatements(true);
}

bool TDBFDirectRecordSet::Next() {
  if (!stmt_ || done_) return false;
  if (scanFile_) return NextRecord();
  if (pendingRow_) {
    pendingRow_ = false;
    return true;
  }
  if (countRows_ >= 0) {  // the count's one row was handed out
    done_ = true;
    Finish();
    return false;
  }
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) Fail();
  done_ = true;
  Finish();
  done_ = true;
  return false;
}

int64_t TDBFDirectRecordSet::ExecSQL() {
  Close();
  RunStatements(false);
  int64_t changes = sqlite3_changes64(connection_.Engine().Handle());
  Finish();
  return changes;
}

// Ends the statement and reports invalid values it met: one line, never one per value.
void TDBFDirectRecordSet::Finish() {
  if (scanFile_) {
    scanData_->ReleaseFile(scanFile_);
    scanFile_ = nullptr;
  }
  scanData_ = nullptr;
  countRows_ = -1;
  if (stmt_) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
  if (!connection_.Connected()) return;
  uint64_t now = connection_.Engine().WarningCount();
  if (now > warningsAtOpen_) {
    warnings_ = static_cast<unsigned>(now - warningsAtOpen_);
    auto messages = connection_.Engine().WarningMessages();
    TLog::Global().Log(llWarn, std::to_string(warnings_) + " invalid value(s) read as NULL by: " + sql_ +
                                   (messages.empty() ? std::string() : "\r\nFirst: " + messages.front()));
    warningsAtOpen_ = now;
  }
}

void TDBFDirectRecordSet::Close() {
  Finish();
  pendingRow_ = false;
  done_ = false;
}

int TDBFDirectRecordSet::ValueType(int index) const {
  if (!stmt_) return SQLITE_NULL;
  if (countRows_ >= 0) return SQLITE_INTEGER;
  if (scanFile_) {
    switch (scanValues_[static_cast<size_t>(index)].kind) {
      case TDBFSqlValue::kNull: return SQLITE_NULL;
      case TDBFSqlValue::kInteger: return SQLITE_INTEGER;
      case TDBFSqlValue::kReal: return SQLITE_FLOAT;
      case TDBFSqlValue::kText: return SQLITE_TEXT;
      case TDBFSqlValue::kBlob: return SQLITE_BLOB;
    }
  }
  return sqlite3_column_type(stmt_, index);
}

bool TDBFDirectRecordSet::IsNull(int index) const { return ValueType(index) == SQLITE_NULL; }

std::string_view TDBFDirectRecordSet::AsStringView(int index) const {
  if (!stmt_) return {};
  const size_t i = static_cast<size_t>(index);
  if (countRows_ >= 0) {
    char buf[24];
    text_[i].assign(buf, std::to_chars(buf, buf + sizeof buf, countRows_).ptr);
    return text_[i];
  }
  if (scanFile_) {
    const TDBFSqlValue& v = scanValues_[i];
    switch (v.kind) {
      case TDBFSqlValue::kNull: return {};
      case TDBFSqlValue::kInteger: {
        if (boolean_[i]) return v.integer ? "true" : "false";
        char buf[24];
        text_[i].assign(buf, std::to_chars(buf, buf + sizeof buf, v.integer).ptr);
        return text_[i];
      }
      case TDBFSqlValue::kReal: AssignReal(text_[i], v.real, minDecimals_[i]); return text_[i];
      default: return v.text;
    }
  }
  // One look-up of the column's value, then the value's own accessors; the texts of numbers
  // go into the column's buffer, which keeps its capacity from row to row.
  sqlite3_value* value = sqlite3_column_value(stmt_, index);
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: {
      int64_t v = sqlite3_value_int64(value);
      if (boolean_[i]) return v ? "true" : "false";
      char buf[24];
      text_[i].assign(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
      return text_[i];
    }
    case SQLITE_FLOAT:
      AssignReal(text_[i], sqlite3_value_double(value), minDecimals_[i]);
      return text_[i];
    default: {
      // Text as its bytes: the database is UTF-8, and the blob accessor hands out the value
      // as it is, where the text accessor first appends a terminating zero (a reallocation of
      // every value a virtual table handed over with its length).
      const void* p = sqlite3_value_blob(value);
      return {p ? static_cast<const char*>(p) : "", static_cast<size_t>(sqlite3_value_bytes(value))};
    }
  }
}

}  // namespace veltrastor

namespace veltrastor {

// The table a whole-table statement (IsWholeTableSelect, prepared as `stmt`) reads, and the
// table's column behind each result column; null when the name in the statement is not the
// table the columns come from (a view over a table names the table, not the view), or a
// column is not a field of it, or a field is read twice.
TDBFData* TDBFDirectRecordSet::WholeTableSource(sqlite3_stmt* stmt, std::string_view statement,
                                                std::vector<const TDBFColumn*>& columns) {
  std::string_view named;
  if (!IsWholeTableSelect(statement, named) || sqlite3_bind_parameter_count(stmt) != 0) return nullptr;
  const int n = sqlite3_column_count(stmt);
  if (n == 0) return nullptr;
  const char* table = sqlite3_column_table_name(stmt, 0);
  if (!table || !SameText(TDBFSQLInfo::UnquoteIdentifier(named), table)) return nullptr;
  TDBFData* data = connection_.Engine().FindData(table);
  if (!data) return nullptr;
  columns.clear();
  for (int i = 0; i < n; ++i) {
    const char* t = sqlite3_column_table_name(stmt, i);
    const char* origin = sqlite3_column_origin_name(stmt, i);
    if (!t || !origin || std::strcmp(t, table) != 0) return nullptr;
    const TDBFColumn* found = nullptr;
    for (const auto& c : data->Columns())
      if (c.name == origin) found = &c;
    // A field read twice in one record would overwrite the text of its first reading.
    if (!found || std::find(columns.begin(), columns.end(), found) != columns.end()) return nullptr;
    columns.push_back(found);
  }
  return data;
}

// A statement that reads a table whole and unchanged is served from the table's file
// directly: the same records in the same order, each value as the table hands it to SQLite,
// without SQLite's machinery for each value. SQLite has prepared the statement (so names,
// types and errors are its own) and tells which table and column each result column is.
bool TDBFDirectRecordSet::PlanScan(std::string_view statement) {
  std::vector<const TDBFColumn*> columns;
  TDBFData* data = WholeTableSource(stmt_, statement, columns);
  if (!data) return false;
  scanData_ = data;
  scanFile_ = data->AcquireFile();
  scanColumns_ = std::move(columns);
  scanFieldNos_.clear();
  for (const TDBFColumn* c : scanColumns_) scanFieldNos_.push_back(c->fieldNo);
  scanDecoded_.assign(scanColumns_.size(), TDBFValue());
  scanValues_.assign(scanColumns_.size(), TDBFSqlValue());
  scanRecNo_ = -1;
  pendingRow_ = false;
  done_ = false;
  return true;
}

// The count of the rows of a whole-table statement (IsCountOfSubquery) is the count of the
// table's records that are not deleted, the very records a scan of it returns: it is taken
// from the records' deletion marks, without handing each record to SQLite. The statement
// stays prepared (its column is SQLite's) and gives that one row.
bool TDBFDirectRecordSet::PlanCount(std::string_view statement) {
  std::string_view inner;
  if (!IsCountOfSubquery(statement, inner) || sqlite3_bind_parameter_count(stmt_) != 0) return false;
  sqlite3_stmt* innerStmt = nullptr;
  // The outer statement was prepared: every table the inner one names is declared already.
  if (sqlite3_prepare_v2(connection_.Engine().Handle(), inner.data(), static_cast<int>(inner.size()), &innerStmt,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(innerStmt);
    return false;
  }
  std::vector<const TDBFColumn*> columns;
  TDBFData* data = innerStmt ? WholeTableSource(innerStmt, inner, columns) : nullptr;
  sqlite3_finalize(innerStmt);
  if (!data) return false;
  int64_t live = 0;
  TDBFDBase* file = data->AcquireFile();
  try {
    for (file->First(); !file->Eof(); file->Next()) {
      data->CountRead();
      if (!file->RecordDeleted()) ++live;
    }
  } catch (const std::exception& e) {  // as SQLite would report the table's error
    data->ReleaseFile(file);
    const std::string message = e.what();
    Finish();
    ThrowSqlError(sql_, message, SQLITE_ERROR);
  }
  data->ReleaseFile(file);
  countRows_ = live;
  pendingRow_ = true;
  done_ = false;
  return true;
}

bool TDBFDirectRecordSet::NextRecord() {
  try {
    for (;;) {
      // Next() stays inline while the record is in the table's read buffer.
      if (scanRecNo_ >= 0 && scanFile_->RecNo() == scanRecNo_) scanFile_->Next();
      else scanFile_->SetRecNo(scanRecNo_ + 1);
      ++scanRecNo_;
      if (scanFile_->Eof()) {
        done_ = true;
        Finish();
        return false;
      }
      if (!scanFile_->RecordDeleted()) break;
    }
    scanFile_->GetFieldValues(scanFieldNos_.data(), scanFieldNos_.size(), scanDecoded_.data());
    for (size_t i = 0; i < scanColumns_.size(); ++i)
      ColumnSqlValue(*scanColumns_[i], *scanFile_, scanDecoded_[i], scanValues_[i]);
    return true;
  } catch (const std::exception& e) {  // as SQLite would report the table's error
    const std::string message = e.what();
    done_ = true;
    Finish();
    ThrowSqlError(sql_, message, SQLITE_ERROR);
  }
}

}  // namespace veltrastor
