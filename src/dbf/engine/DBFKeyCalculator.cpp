/*
 * Computes index keys for records by translating a tag's parsed xBase key expression and FOR
 * condition into SQLite SELECT statements over numbered parameters. SqlBuilder emits the SQL and
 * records, for each ?N, the field number or record-state marker it stands for. Run binds the
 * current record's values to those parameters and steps the statement. Compute then packs the
 * result into key bytes by key type and index file kind. TDBFIndexKeys keeps one calculator per
 * tag, and CheckCondition and TextKeyWidth reuse the same translation to validate a condition and
 * to size a character key.
 */
#include "dbf/engine/DBFKeyCalculator.h"

#include <sqlite3.h>

#include <charconv>
#include <cstring>

#include "dbf/DbfTable.h"
#include "dbf/engine/DBFData.h"
#include "dbf/index/IndexFileWriter.h"
#include "dbf/index/IndexKeys.h"
#include "platform/DateTime.h"
#include "platform/Errors.h"

namespace veltrastor {

namespace {

// Parameters that are not fields: the record's deletion mark and its number.
constexpr int kDeletedParam = -1;
constexpr int kRecNoParam = -2;

// Folds type letters into five families: 'C', 'V' and 'M' to 'C'; 'T' and '@' to 'T'; anything not
// listed to 'N'.
char Broad(char type) {
  switch (type) {
    case 'C': case 'V': case 'M': return 'C';
    case 'D': return 'D';
    case 'T': case '@': return 'T';
    case 'L': return 'L';
    default: return 'N';
  }
}

// Walks expression nodes recursively from a node index, appending each field reference to params_
// so that ?N stands for params_[N-1]. params_ belongs to the caller and only grows.
class SqlBuilder {
 public:
  SqlBuilder(const TDBFExpression& e, const TDBFDBase& table, std::vector<int>& params)
      : e_(e), table_(table), params_(params) {}
  std::string Build(int n) {
    const TDBFExpressionNode& node = e_.Nodes()[static_cast<size_t>(n)];
    auto arg = [&](size_t i) { return Build(node.args[i]); };
    switch (node.kind) {
      case TDBFExpressionKind::etField:
        params_.push_back(node.fieldNo);
        // Each occurrence of a field gets its own parameter, so a field used twice is bound twice
        // by Run.
        return "?" + std::to_string(params_.size());
      case TDBFExpressionKind::etConstant:
        if (node.type == 'C') {
          std::string q = "'";
          // Doubles single quotes so the constant stays one SQL string literal: it's becomes
          // 'it''s'.
          for (char c : node.text) q += c == '\'' ? std::string("''") : std::string(1, c);
          return q + "'";
        }
        // Logical constants become 1 or 0; other constants go in as their text.
        if (node.type == 'L') return node.text == "T" ? "1" : "0";
        return node.text;
      case TDBFExpressionKind::etFunction: {
        // The record's own state, which the engine's functions of these names cannot see.
        if (node.text == "DELETED" || node.text == "RECNO") {
          // Negative markers keep these two apart from field numbers when Run binds them.
          params_.push_back(node.text == "DELETED" ? kDeletedParam : kRecNoParam);
          return "?" + std::to_string(params_.size());
        }
        // xBase's TRIM cuts trailing blanks only (the engine's TRIM cuts both ends), IF is IIF;
        // LEFT and RIGHT are SQL keywords, called by their quoted names.
        // SQL takes ISNULL for an operator; and here a blank value reads as NULL too.
        if (node.text == "ISNULL" || node.text == "NVL")
          throw Error("The function " + node.text + " has no SQL form here (blank values read as NULL)");
        // STR as xBase writes keys: all the decimals asked for; of a numeric field alone, at the
        // field's width and decimals.
        if (node.text == "STR") {
          const TDBFExpressionNode& x = e_.Nodes()[static_cast<size_t>(node.args[0])];
          // With an explicit width (and decimals), STR_XBASE takes them as given.
          if (node.args.size() >= 2) {
            std::string s = "STR_XBASE(" + arg(0) + ", " + arg(1);
            return s + (node.args.size() >= 3 ? ", " + arg(2) : std::string()) + ")";
          }
          // For a bare numeric field, width and decimals come from the field's definition: an N
          // field of length 10 with 2 decimals gives STR_XBASE(?1, 10, 2).
          if (x.kind == TDBFExpressionKind::etField && (x.type == 'N' || x.type == 'F')) {
            const TDBFFieldDef& f = table_.Field(x.fieldNo);
            return "STR_XBASE(" + arg(0) + ", " + std::to_string(f.length) + ", " + std::to_string(f.decimals) + ")";
          }
        }
        // Any other function keeps its name and arguments (STR of a non-numeric value included),
        // so SQLite must know it; PrepareExpression reports one it lacks.
        std::string s = node.text == "IF"                              ? "IIF("
                        : node.text == "TRIM"                          ? "RTRIM("
                        : node.text == "LEFT" || node.text == "RIGHT" ? "\"" + node.text + "\"("
                                                                       : node.text + "(";
        for (size_t i = 0; i < node.args.size(); ++i) s += (i ? ", " : "") + arg(i);
        return s + ")";
      }
      case TDBFExpressionKind::etOperation: break;
    }
    const std::string& op = node.text;
    if (op == "NEG") return "(-" + arg(0) + ")";
    if (op == ".NOT.") return "(NOT " + arg(0) + ")";
    if (op == ".AND.") return "(" + arg(0) + " AND " + arg(1) + ")";
    if (op == ".OR.") return "(" + arg(0) + " OR " + arg(1) + ")";
    // left is the broad type of the first operand, which chooses between the text and numeric
    // forms below.
    const char left = Broad(e_.Nodes()[static_cast<size_t>(node.args[0])].type);
    // Text + concatenates with ||. Arithmetic is emitted only when both the result and the left
    // operand are numbers, so date arithmetic or text minus text reaches the error at the end.
    if (op == "+" && node.type == 'C') return "(" + arg(0) + " || " + arg(1) + ")";
    if ((op == "+" || op == "-" || op == "*" || op == "/") && node.type == 'N' && left == 'N')
      return "(" + arg(0) + " " + op + " " + arg(1) + ")";
    if (op == "%") return "MOD(" + arg(0) + ", " + arg(1) + ")";
    // a $ b holds when a occurs in b, so the operands swap for instr.
    if (op == "$") return "(instr(" + arg(1) + ", " + arg(0) + ") > 0)";
    if ((op == "=" || op == "<>" || op == "#" || op == "!=") && left == 'C') {
      // xBase compares text as far as the right side goes, its trailing blanks aside
      // ("Praha     " = "Praha" holds, and so does anything = ""); == compares whole texts.
      const std::string right = "rtrim(" + arg(1) + ")";
      // Example: "Praha     " = "Pr" becomes substr(?1, 1, length(rtrim('Pr'))) = rtrim('Pr'),
      // which holds.
      return std::string(op == "=" ? "(" : "(NOT ") + "substr(" + arg(0) + ", 1, length(" + right + ")) = " + right +
             ")";
    }
    // == and non-text = compare whole values.
    if (op == "=" || op == "==") return "(" + arg(0) + " = " + arg(1) + ")";
    if (op == "<>" || op == "#" || op == "!=") return "(" + arg(0) + " <> " + arg(1) + ")";
    if (op == "<" || op == "<=" || op == ">" || op == ">=") return "(" + arg(0) + " " + op + " " + arg(1) + ")";
    throw Error("The operator " + op + " on these operands has no SQL form");
  }

 private:
  const TDBFExpression& e_;
  const TDBFDBase& table_;
  std::vector<int>& params_;
};

// Reads exactly n digits at pos, accepted only when the whole span parses.
bool Digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  auto r = std::from_chars(s.data() + pos, s.data() + pos + n, out);
  return r.ec == std::errc() && r.ptr == s.data() + pos + n;
}

// "yyyy-mm-dd[ hh:nn:ss[.zzz]]" as a Julian day with the day's fraction; false when no date.
bool JulianOf(std::string_view s, long double& out) {
  int y, m, d, h = 0, n = 0, sec = 0, ms = 0;
  if (!Digits(s, 0, 4, y) || s.size() < 10 || !Digits(s, 5, 2, m) || !Digits(s, 8, 2, d) || !IsValidDate(y, m, d))
    return false;
  // Time pieces are read only when the text reaches the seconds (19 characters), and milliseconds
  // only from 23 characters.
  if (s.size() >= 19) {
    Digits(s, 11, 2, h);
    Digits(s, 14, 2, n);
    Digits(s, 17, 2, sec);
    if (s.size() >= 23) Digits(s, 20, 3, ms);
  }
  // Example: 2020-01-05 12:00:00 gives the Julian day of its day count plus 43200000 / 86400000 =
  // 0.5.
  out = JulianDay(DaysFromCivil(y, m, d)) + (h * 3600000.0L + n * 60000.0L + sec * 1000.0L + ms) / 86400000.0L;
  return true;
}


// `e` as "SELECT <expression>" over parameters, prepared on `db`; throws Error with SQLite's
// reason ("Unknown function: NAME" for a function the engine lacks).
sqlite3_stmt* PrepareExpression(sqlite3* db, const TDBFExpression& e, const TDBFDBase& table, std::string& sql,
                                std::vector<int>& params) {
  // The root's index is its offset in the node array, which Build takes as its starting node.
  const int root = static_cast<int>(&e.Root() - e.Nodes().data());
  sql = "SELECT " + SqlBuilder(e, table, params).Build(root);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt);
    std::string why = sqlite3_errmsg(db);
    // SQLite's "no such function: X" is rephrased as "Unknown function: X" by keeping everything
    // from the colon on.
    if (why.find("no such function") != std::string::npos) why = "Unknown function" + why.substr(why.find(':'));
    throw Error(why);
  }
  return stmt;
}

}  // namespace

// Fills out with the statement, its SQL and parameter map. usesDeleted_ turns true once any
// statement of this calculator, key or filter, reads DELETED().
void TDBFKeyCalculator::Prepare(sqlite3* db, const TDBFExpression& e, const TDBFDBase& table, Statement& out) {
  out.stmt = PrepareExpression(db, e, table, out.sql, out.params);
  for (int p : out.params) usesDeleted_ = usesDeleted_ || p == kDeletedParam;
}

// Validates a condition without running it: it must parse, be logical, and prepare on db. Each
// failure is an Error whose message reads as the end of a sentence the caller starts.
void TDBFKeyCalculator::CheckCondition(sqlite3* db, const TDBFDBase& table, const std::string& condition) {
  TDBFExpression e;
  try {
    e.Parse(condition, table);
  } catch (const FormatError& error) {
    throw Error(std::string("does not parse (") + error.what() + ")");
  }
  if (Broad(e.ResultType()) != 'L') throw Error("is not a logical expression");
  std::string sql;
  std::vector<int> params;
  try {
    // The prepared statement is only a test and is finalized at once.
    sqlite3_finalize(PrepareExpression(db, e, table, sql, params));
  } catch (const Error& error) {
    throw Error(std::string("cannot be evaluated here (") + error.what() + ")");
  }
}

// Measures a character key on a blank record. Character fields are bound to blanks at their full
// length, DELETED to false and RECNO to 1; other fields stay unbound and so read as NULL. A
// non-character expression returns 0.
uint32_t TDBFKeyCalculator::TextKeyWidth(sqlite3* db, const TDBFDBase& table, const std::string& expression) {
  TDBFExpression e;
  try {
    e.Parse(expression, table);
  } catch (const FormatError& error) {
    throw Error(std::string("does not parse (") + error.what() + ")");
  }
  std::string sql;
  std::vector<int> params;
  sqlite3_stmt* stmt = nullptr;
  try {
    stmt = PrepareExpression(db, e, table, sql, params);
  } catch (const Error& error) {
    throw Error(std::string("cannot be evaluated here (") + error.what() + ")");
  }
  if (Broad(e.ResultType()) != 'C') {
    sqlite3_finalize(stmt);
    return 0;
  }
  std::string blanks;
  for (size_t i = 0; i < params.size(); ++i) {
    const int p = static_cast<int>(i + 1);
    if (params[i] == kDeletedParam) sqlite3_bind_int(stmt, p, 0);
    else if (params[i] == kRecNoParam) sqlite3_bind_int(stmt, p, 1);
    else if (table.Field(params[i]).type == 'C') {
      blanks.assign(table.Field(params[i]).length, ' ');
      sqlite3_bind_text(stmt, p, blanks.data(), static_cast<int>(blanks.size()), SQLITE_TRANSIENT);
    }
  }
  size_t width = 0;
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
    const std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)),
                                static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
    // In a UTF-8 table the key holds UTF-8 bytes, so the width is the byte count. Otherwise Encode
    // turns each character into one code-page byte, so UTF-8 continuation bytes are not counted.
    if (table.TextCodePage() == 65001) width = text.size();
    else
      for (unsigned char c : text) width += (c & 0xC0) != 0x80;
  }
  // The error text is read before finalize, while db still holds it.
  const std::string why = rc == SQLITE_ROW ? std::string() : sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  if (!why.empty()) throw Error("cannot be evaluated here (" + why + ")");
  // Example: TRIM(NAME) on a blank record gives "" and so no width.
  if (width == 0) throw Error("is empty on a blank record, so it gives a key no length");
  return static_cast<uint32_t>(width);
}

// Prepares the key statement, and an error there fails construction with the tag named. When the
// tag has a FOR condition, it also prepares the filter statement. A filter that cannot be prepared
// is only remembered in filterProblem_, and Accepts throws it when a record is tested.
TDBFKeyCalculator::TDBFKeyCalculator(sqlite3* db, const TDBFIndexTag& tag, TIndexFileType kind,
                                     const TDBFDBase& table)
    : tag_(tag), kind_(kind) {
  try {
    Prepare(db, tag.parsed, table, key_);
  } catch (const Error& e) {
    throw Error("Index tag " + tag.name + " (" + tag.expression + "): " + e.what());
  }
  if (tag.hasFilter && tag.parsedFilter.Empty()) {
    filterProblem_ = "the index file does not keep its text";
  } else if (tag.hasFilter) {
    try {
      Prepare(db, tag.parsedFilter, table, filter_);
    } catch (const Error& e) {
      // Clears the filter handle after a failed Prepare, so the destructor and Accepts see null.
      sqlite3_finalize(filter_.stmt);
      filter_.stmt = nullptr;
      filterProblem_ = e.what();
    }
  }
  // The table's code page, byte by byte, for turning key text back into the file's bytes.
  TDBFTextDecoder decoder(table.TextCodePage());
  utf8_ = table.TextCodePage() == 65001;
  if (!utf8_) {
    ByteBuffer out;
    // Builds the reverse map from the decoded UTF-8 text of each byte 1..255 to that byte. Bytes
    // are visited from 255 down, so when two bytes decode alike the lower one is kept.
    for (int b = 255; b >= 1; --b) {
      out.Clear();
      const char c = static_cast<char>(b);
      decoder.Append(std::string_view(&c, 1), out);
      encode_[std::string(out.View())] = c;
    }
  }
}

// sqlite3_finalize accepts a null handle, so a tag without a usable filter needs no check here.
TDBFKeyCalculator::~TDBFKeyCalculator() {
  sqlite3_finalize(key_.stmt);
  sqlite3_finalize(filter_.stmt);
}

// Maps each UTF-8 character back to its code-page byte through encode_, writing '?' for a
// character the code page lacks. The lead byte sets the sequence length: below 0xE0 two bytes,
// below 0xF0 three, otherwise four.
void TDBFKeyCalculator::Encode(std::string_view utf8, std::string& out) const {
  if (utf8_) {
    out.append(utf8);
    return;
  }
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {  // ASCII is itself in every code page of these tables
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    auto it = encode_.find(std::string(utf8.substr(i, n)));
    out += it != encode_.end() ? it->second : '?';
    i += n;
  }
}

void TDBFKeyCalculator::Run(Statement& s, TDBFDBase& table) {
  sqlite3_stmt* stmt = s.stmt;
  // Reset makes the statement reusable for each record; every parameter is bound again below.
  sqlite3_reset(stmt);
  TDBFSqlValue v;
  std::string padded;
  for (size_t i = 0; i < s.params.size(); ++i) {
    const int p = static_cast<int>(i + 1);
    if (s.params[i] == kDeletedParam) {
      sqlite3_bind_int(stmt, p, table.RecordDeleted() ? 1 : 0);
      continue;
    }
    if (s.params[i] == kRecNoParam) {
      // RECNO is 1-based, while table.RecNo() counts from 0.
      sqlite3_bind_int64(stmt, p, table.RecNo() + 1);
      continue;
    }
    const TDBFFieldDef& field = table.Field(s.params[i]);
    ToSqlValue(table.GetFieldValue(s.params[i]), v);
    if (field.type == 'C' && (v.kind == TDBFSqlValue::kText || v.kind == TDBFSqlValue::kNull)) {
      // xBase sees a character field at its full width.
      padded.assign(v.kind == TDBFSqlValue::kText ? v.text : std::string_view());
      size_t chars = 0;
      // Counts UTF-8 characters, not bytes, so "Zürich" (7 bytes) in a 10-character field gets 4
      // blanks, not 3.
      for (unsigned char c : padded) chars += (c & 0xC0) != 0x80;
      if (chars < field.length) padded.append(field.length - chars, ' ');
      sqlite3_bind_text(stmt, p, padded.data(), static_cast<int>(padded.size()), SQLITE_TRANSIENT);
      continue;
    }
    switch (v.kind) {
      case TDBFSqlValue::kNull: sqlite3_bind_null(stmt, p); break;
      case TDBFSqlValue::kInteger: sqlite3_bind_int64(stmt, p, v.integer); break;
      case TDBFSqlValue::kReal: sqlite3_bind_double(stmt, p, v.real); break;
      case TDBFSqlValue::kText:
        sqlite3_bind_text(stmt, p, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
        break;
      case TDBFSqlValue::kBlob:
        sqlite3_bind_blob(stmt, p, v.text.data(), static_cast<int>(v.text.size()), SQLITE_TRANSIENT);
        break;
    }
  }
  // Run leaves the result row in s.stmt for the caller to read. A step that yields no row fails
  // with the tag named.
  if (sqlite3_step(stmt) != SQLITE_ROW)
    throw Error("Index tag " + tag_.name + ": " + sqlite3_errmsg(sqlite3_db_handle(stmt)));
}

bool TDBFKeyCalculator::Accepts(TDBFDBase& table) {
  if (!tag_.hasFilter) return true;
  // A filter that could not be prepared fails only here, when a record is actually tested.
  if (!filter_.stmt)
    throw Error("Index tag " + tag_.name + ": its FOR condition cannot be evaluated here (" + filterProblem_ + ")");
  Run(filter_, table);
  // xBase conditions are logical: a NULL operand makes them false.
  return sqlite3_column_type(filter_.stmt, 0) != SQLITE_NULL && sqlite3_column_int64(filter_.stmt, 0) != 0;
}

// Evaluates the key expression for the current record and writes exactly keyLength bytes into key,
// zero-filled first.
void TDBFKeyCalculator::Compute(TDBFDBase& table, std::string& key) {
  Run(key_, table);
  sqlite3_stmt* stmt = key_.stmt;
  const size_t kl = tag_.keyLength;
  key.assign(kl, '\0');
  const bool isNull = sqlite3_column_type(stmt, 0) == SQLITE_NULL;
  size_t at = 0;
  // For a nullable tag outside MDX, a NULL result leaves the zero-filled key. Any other result
  // starts with 0x80 and its value follows from byte 1.
  if (tag_.nullable && kind_ != TIndexFileType::itMDX) {
    if (isNull) return;
    key[0] = '\x80';
    at = 1;
  }
  const bool mdx = kind_ == TIndexFileType::itMDX;
  unsigned char bytes[12];
  switch (tag_.keyType) {
    case 'C': {
      std::string text;
      if (!isNull) Encode(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), text);
      // Encoded text is blank-padded or cut to the room after the prefix; a NULL result is all
      // blanks.
      text.resize(kl - at, ' ');
      key.replace(at, kl - at, text);
      return;
    }
    case 'L': {
      // Logical keys hold 'T', 'F', or a blank for NULL.
      key[at] = isNull ? ' ' : sqlite3_column_int(stmt, 0) ? 'T' : 'F';
      return;
    }
    case 'D': case 'T': {
      long double j = 0;
      // Dates come back from SQL as text and are keyed as Julian days. MDX stores the raw double
      // bytes, other kinds a sortable form. Text with no date keeps j = 0.
      if (!isNull) JulianOf(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), j);
      const double d = static_cast<double>(j);
      if (mdx) std::memcpy(key.data() + at, &d, 8);
      else SortableDouble(d, reinterpret_cast<unsigned char*>(key.data() + at));
      return;
    }
    default:
      break;
  }
  // Numbers (blank: zero, as the writers key it).
  if (mdx && (tag_.keyType == 'N' || tag_.keyType == 'F')) {
    const char* text = isNull ? "0" : reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    if (!DBaseNumeric(text, bytes)) DBaseNumeric("0", bytes);
    key.replace(at, std::min<size_t>(12, kl - at), reinterpret_cast<char*>(bytes), std::min<size_t>(12, kl - at));
    return;
  }
  const double value = isNull ? 0 : sqlite3_column_double(stmt, 0);
  // 4-byte integer keys flip the sign bit of the 32-bit value and store it big-endian, so the
  // bytes sort like the numbers: -1 becomes 7F FF FF FF and 0 becomes 80 00 00 00.
  if ((tag_.keyType == 'I' || tag_.keyType == '+') && kl - at == 4) {
    const uint32_t u = static_cast<uint32_t>(static_cast<int32_t>(value)) ^ 0x80000000u;
    for (int i = 0; i < 4; ++i) key[at + i] = static_cast<char>(u >> (8 * (3 - i)));
    return;
  }
  if (tag_.keyType == 'Y') {
    // 'Y' keys scale by 10000 to an int64 (1.5 becomes 15000), flip its sign bit and store 8 bytes
    // big-endian.
    const uint64_t u = static_cast<uint64_t>(static_cast<int64_t>(value * 10000)) ^ (uint64_t(1) << 63);
    for (int i = 0; i < 8; ++i) key[at + i] = static_cast<char>(u >> (8 * (7 - i)));
    return;
  }
  // Every other key type is a sortable double.
  SortableDouble(value, reinterpret_cast<unsigned char*>(key.data() + at));
}

// One calculator per tag, in tag order, so idxNo indexes tags_ directly. A tag whose key cannot be
// prepared fails the whole construction.
TDBFIndexKeys::TDBFIndexKeys(sqlite3* db, const TDBFIndexFile& index, const TDBFDBase& table) {
  for (int i = 0; i < index.GetIndexCount(); ++i)
    tags_.push_back(std::make_unique<TDBFKeyCalculator>(db, index.Tag(i), index.FileType(), table));
}

void TDBFIndexKeys::Compute(int idxNo, TDBFDBase& table, std::string& key) {
  tags_[static_cast<size_t>(idxNo)]->Compute(table, key);
}

bool TDBFIndexKeys::Accepts(int idxNo, TDBFDBase& table) { return tags_[static_cast<size_t>(idxNo)]->Accepts(table); }

bool TDBFIndexKeys::UsesDeleted(int idxNo) const { return tags_[static_cast<size_t>(idxNo)]->UsesDeleted(); }

std::string TDBFIndexKeys::FilterProblem(int idxNo) const { return tags_[static_cast<size_t>(idxNo)]->FilterProblem(); }

// Returns a factory whose key makers all prepare their statements on db, so db must outlive them.
TDBFKeyMakerFactory TDBFIndexKeys::On(sqlite3* db) {
  return [db](const TDBFIndexFile& index, const TDBFDBase& table) -> std::unique_ptr<TDBFKeyMaker> {
    return std::make_unique<TDBFIndexKeys>(db, index, table);
  };
}

}  // namespace veltrastor
