/*
 * Exposes each DBF table as an SQLite virtual table of the "dbf" module. TDBFData describes one
 * file's columns and their SQL types. It keeps a pool of open readers, handed out by AcquireFile
 * and returned by ReleaseFile, and reopens a reader when the file's size or the change counter has
 * moved; it also owns the transaction's writer, the production index and an optional in-memory
 * local index. BestIndex plans a search as an idxStr of column:op pairs, and Filter rebuilds the
 * terms from it, narrowing records through a record finder by intersecting sorted record numbers.
 * Advance and Column then read the records and convert their values through ColumnSqlValue.
 */
#include "dbf/engine/DBFData.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>

#include "dbf/DbfTableWriter.h"
#include "dbf/engine/DBFKeyCalculator.h"
#include "app/Log.h"
#include "dbf/engine/DBFIndexFinder.h"
#include "dbf/engine/DBFSQLInfo.h"
#include "dbf/index/DbfIndexFile.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

// ---------------------------------------------------------------------------------------
// Types

std::string_view SqlTypeName(TDBFSqlType type) {
  // ExactNumeric shares the NUMERIC name with Numeric; Describe replaces the declaration of
  // ExactNumeric and Money columns with its own text anyway.
  switch (type) {
    case TDBFSqlType::Varchar: return "VARCHAR";
    case TDBFSqlType::Text: return "TEXT";
    case TDBFSqlType::Numeric: return "NUMERIC";
    case TDBFSqlType::BigInt: return "BIGINT";
    case TDBFSqlType::Integer: return "INTEGER";
    case TDBFSqlType::Double: return "DOUBLE";
    case TDBFSqlType::Money: return "MONEY";
    case TDBFSqlType::Date: return "DATE";
    case TDBFSqlType::DateTime: return "DATETIME";
    case TDBFSqlType::Boolean: return "BOOLEAN";
    case TDBFSqlType::VarBytes: return "VARBYTES";
    case TDBFSqlType::Blob: return "BLOB";
    case TDBFSqlType::ExactNumeric: return "NUMERIC";
  }
  return "TEXT";
}

TDBFSqlType SqlTypeOf(const TDBFFieldDef& field, TDBFFormat format) {
  switch (field.type) {
    case 'C': case 'V': return TDBFSqlType::Varchar;
    case 'M': return field.isBinary ? TDBFSqlType::Blob : TDBFSqlType::Text;
    case 'N': case 'F':
      // Wider than a double's 15 digits (with a point) or than int64's 18 whole digits.
      if (field.decimals > 0 ? field.length > 16 : field.length >= 19) return TDBFSqlType::ExactNumeric;
      return field.decimals > 0 ? TDBFSqlType::Numeric : TDBFSqlType::BigInt;
    case 'I': case '+': return TDBFSqlType::Integer;
    // A 'B' field is a double only in Visual FoxPro; in the other formats it is handed over as
    // binary.
    case 'B': return format == TDBFFormat::dfVisualFoxPro ? TDBFSqlType::Double : TDBFSqlType::Blob;
    case 'O': return TDBFSqlType::Double;
    case 'Y': return TDBFSqlType::Money;
    case 'D': return TDBFSqlType::Date;
    case 'T': case '@': return TDBFSqlType::DateTime;
    case 'L': return TDBFSqlType::Boolean;
    case '0': return TDBFSqlType::VarBytes;
    case 'G': case 'P': case 'Q': case 'W': return TDBFSqlType::Blob;
    // Unknown field letters become text or a blob, depending only on the field's binary flag.
    default: return field.isBinary ? TDBFSqlType::Blob : TDBFSqlType::Text;
  }
}

// Only the two text kinds depend on useUnicode; both numeric SQL kinds that are not exact map to
// ftFloat.
TFieldType FieldDataTypeOf(TDBFSqlType type, bool useUnicode) {
  switch (type) {
    case TDBFSqlType::Varchar: return useUnicode ? TFieldType::ftWideString : TFieldType::ftString;
    case TDBFSqlType::Text: return useUnicode ? TFieldType::ftWideMemo : TFieldType::ftMemo;
    case TDBFSqlType::Numeric: return TFieldType::ftFloat;
    case TDBFSqlType::BigInt: return TFieldType::ftLargeint;
    case TDBFSqlType::Integer: return TFieldType::ftInteger;
    case TDBFSqlType::Double: return TFieldType::ftFloat;
    case TDBFSqlType::Money: return TFieldType::ftCurrency;
    case TDBFSqlType::Date: return TFieldType::ftDate;
    case TDBFSqlType::DateTime: return TFieldType::ftDateTime;
    case TDBFSqlType::Boolean: return TFieldType::ftBoolean;
    case TDBFSqlType::VarBytes: return TFieldType::ftVarBytes;
    case TDBFSqlType::Blob: return TFieldType::ftBlob;
    case TDBFSqlType::ExactNumeric: return TFieldType::ftFMTBcd;
  }
  return TFieldType::ftUnknown;
}

// ---------------------------------------------------------------------------------------
// Values as SQLite sees them

namespace {

// Writes exactly width digits, padded with zeros and filled from the right end: 7 with width 3
// gives "007", and 1234 with width 3 gives "234".
char* PutDigits(char* p, int value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return p + width;
}

// "yyyy-mm-dd" or "yyyy-mm-dd hh:nn:ss[.zzz]" into `buf` (at least 24 bytes).
size_t PutDateTime(const DateTime& dt, bool withTime, char* buf) {
  int y, m, d;
  DecodeDate(dt, y, m, d);
  if (y < 0 || y > 9999) {  // outside the four-digit years: the general form
    std::string s = withTime ? IsoDateTime(dt) : IsoDate(dt);
    size_t n = std::min<size_t>(s.size(), 39);
    std::memcpy(buf, s.data(), n);
    return n;
  }
  char* p = PutDigits(buf, y, 4);
  *p++ = '-';
  p = PutDigits(p, m, 2);
  *p++ = '-';
  p = PutDigits(p, d, 2);
  if (withTime) {
    int h, n, s, ms;
    DecodeTime(dt, h, n, s, ms);
    *p++ = ' ';
    p = PutDigits(p, h, 2);
    *p++ = ':';
    p = PutDigits(p, n, 2);
    *p++ = ':';
    p = PutDigits(p, s, 2);
    // Milliseconds are written only when they are not zero: 12:30:05 gets no fraction, and
    // 12:30:05.250 gets three digits.
    if (ms != 0) {
      *p++ = '.';
      p = PutDigits(p, ms, 3);
    }
  }
  return static_cast<size_t>(p - buf);
}

// Significant digits of canonical decimal text ("-0.00120" has 3: 1, 2, 0).
int SignificantDigits(std::string_view text) {
  // Counting starts at the first non-zero digit; any character that is not a digit, such as the
  // sign or the point, is skipped.
  int n = 0;
  bool started = false;
  for (char c : text) {
    if (c < '0' || c > '9') continue;
    if (c != '0') started = true;
    if (started) ++n;
  }
  return n;
}

// "-123.4500": a currency amount (value x 10,000) with its four decimals, into `buf` (at least
// 26 bytes); returns the length.
size_t CurrencyText(int64_t value, char* buf) {
  const bool neg = value < 0;
  // Negating through uint64 keeps the most negative int64 representable, because its magnitude
  // fits in an unsigned value.
  const uint64_t a = neg ? uint64_t(0) - uint64_t(value) : uint64_t(value);
  char* p = buf;
  if (neg) *p++ = '-';
  p = std::to_chars(p, buf + 22, a / 10000).ptr;
  *p++ = '.';
  // The remainder is always below 10000 and is written as four padded digits: 1234500 gives
  // "123.4500", and -5 gives "-0.0005".
  p = PutDigits(p, static_cast<int>(a % 10000), 4);
  return static_cast<size_t>(p - buf);
}

}  // namespace

void ColumnSqlValue(const TDBFColumn& col, TDBFDBase& file, TDBFSqlValue& out) {
  ColumnSqlValue(col, file, file.GetFieldValue(col.fieldNo), out);
}

void ColumnSqlValue(const TDBFColumn& col, const TDBFDBase& file, const TDBFValue& value, TDBFSqlValue& out) {
  // The common kinds directly; the others through ToSqlValue.
  switch (value.kind) {
    case TDBFValueKind::kNull: out.kind = TDBFSqlValue::kNull; return;
    case TDBFValueKind::kInteger:
      // to_chars writes at most 20 characters for an int64, which fits in the 24 bytes it is
      // given.
      if (col.sqlType == TDBFSqlType::ExactNumeric) {  // every value of the column is text
        out.kind = TDBFSqlValue::kText;
        const char* end = std::to_chars(out.buffer, out.buffer + 24, value.integer).ptr;
        out.text = std::string_view(out.buffer, static_cast<size_t>(end - out.buffer));
        return;
      }
      out.kind = TDBFSqlValue::kInteger;
      out.integer = value.integer;
      return;
    case TDBFValueKind::kText: out.kind = TDBFSqlValue::kText; out.text = value.text; return;
    case TDBFValueKind::kCurrency:
      // A Money column gets CurrencyText's four-decimal text; a currency value in any other column
      // falls through to ToSqlValue.
      if (col.sqlType == TDBFSqlType::Money) {  // every value of the column is exact text
        out.kind = TDBFSqlValue::kText;
        out.text = std::string_view(out.buffer, CurrencyText(value.integer, out.buffer));
        return;
      }
      break;
    case TDBFValueKind::kDecimal:
      if (col.sqlType == TDBFSqlType::ExactNumeric) {
        out.kind = TDBFSqlValue::kText;
        out.text = value.text;
        return;
      }
      break;
    case TDBFValueKind::kDate:
      if (col.field.type == 'D') {
        // A D value is "yyyymmdd" of years 1..9999 in the record: its text is those digits.
        const char* d = file.RecordBytes().data() + col.field.offset;
        char* t = out.buffer;
        t[0] = d[0]; t[1] = d[1]; t[2] = d[2]; t[3] = d[3]; t[4] = '-';
        t[5] = d[4]; t[6] = d[5]; t[7] = '-'; t[8] = d[6]; t[9] = d[7];
        out.kind = TDBFSqlValue::kText;
        out.text = std::string_view(out.buffer, 10);
        return;
      }
      break;
    default: break;
  }
  // Every case not returned above, including currency outside Money columns and decimals outside
  // ExactNumeric columns, takes the general conversion.
  ToSqlValue(value, out);
}

// Integers and logicals become integers, doubles and decimals become reals where the double is
// exact enough, and dates become ISO text in out.buffer. Text, bytes and decimals kept as text are
// views into v's own storage, so out is valid only as long as v is.
void ToSqlValue(const TDBFValue& v, TDBFSqlValue& out) {
  switch (v.kind) {
    case TDBFValueKind::kNull:
      out.kind = TDBFSqlValue::kNull;
      return;
    case TDBFValueKind::kInteger:
      out.kind = TDBFSqlValue::kInteger;
      out.integer = v.integer;
      return;
    case TDBFValueKind::kCurrency: {
      // Up to 15 digits a double holds the amount exactly enough to give back its decimals.
      if (v.integer > -1'000'000'000'000'000 && v.integer < 1'000'000'000'000'000) {
        out.kind = TDBFSqlValue::kReal;
        // For example, the stored 1234500 gives 123.45.
        out.real = static_cast<double>(v.integer) / 10000.0;
        return;
      }
      // Larger amounts keep every digit as text, in the same form as CurrencyText: the sign, the
      // whole part, a point and four decimals.
      const bool neg = v.integer < 0;
      uint64_t a = neg ? uint64_t(0) - uint64_t(v.integer) : uint64_t(v.integer);
      char* p = out.buffer;
      if (neg) *p++ = '-';
      p = std::to_chars(p, out.buffer + 30, a / 10000).ptr;
      *p++ = '.';
      p = PutDigits(p, static_cast<int>(a % 10000), 4);
      out.kind = TDBFSqlValue::kText;
      out.text = std::string_view(out.buffer, static_cast<size_t>(p - out.buffer));
      return;
    }
    case TDBFValueKind::kDecimal: {
      static constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                          1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
      // The reader's scaled integer: the same division as below without reading the text.
      if (v.scaled && v.scale <= 15 && v.integer > -1'000'000'000'000'000 &&
          v.integer < 1'000'000'000'000'000) {
        out.kind = TDBFSqlValue::kReal;
        // For example, the integer 12345 with scale 2 gives 123.45.
        out.real = static_cast<double>(v.integer) / kScale[v.scale];
        return;
      }
      // Up to 15 digits the digits make an exact integer m and m / 10^k is the correctly
      // rounded double of the text: no general parser needed.
      {
        static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                            1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        int64_t m = 0;
        int digits = 0, decimals = -1;
        bool ok = true;
        // A leading minus is skipped and applied at the end, so m stays non-negative while the
        // digits are gathered.
        size_t i = v.text.size() && v.text[0] == '-' ? 1 : 0;
        for (; i < v.text.size(); ++i) {
          char ch = v.text[i];
          if (ch == '.' && decimals < 0) {
            decimals = 0;
          } else if (ch >= '0' && ch <= '9') {
            // Leading zeros do not count as digits: "0.000123" ends with 3 digits and 6 decimals,
            // so m is 123 and d is 123 / 1e6.
            if (m != 0 || ch != '0') ++digits;
            m = m * 10 + (ch - '0');
            if (decimals >= 0) ++decimals;
            // Past 15 digits or 15 decimals, m divided by a power of ten might not be exact, and
            // kPow10 has no larger entry; the slower paths below take over.
            if (digits > 15 || decimals > 15) { ok = false; break; }
          } else {
            // Any other character, such as an exponent, a plus sign or a space, leaves this path.
            ok = false;
            break;
          }
        }
        if (ok) {
          // For example, "-12.50" gives m 1250 with 2 decimals, so 12.5, which is then negated.
          double d = static_cast<double>(m) / kPow10[decimals < 0 ? 0 : decimals];
          out.kind = TDBFSqlValue::kReal;
          out.real = v.text[0] == '-' ? -d : d;
          return;
        }
      }
      // With at most 15 significant digits, from_chars also parses forms the loop rejects, such as
      // exponents. With more, or when parsing fails, the text is passed on unchanged.
      if (SignificantDigits(v.text) <= 15) {
        double d = 0;
        auto r = std::from_chars(v.text.data(), v.text.data() + v.text.size(), d);
        if (r.ec == std::errc()) {
          out.kind = TDBFSqlValue::kReal;
          out.real = d;
          return;
        }
      }
      out.kind = TDBFSqlValue::kText;  // every digit kept
      out.text = v.text;
      return;
    }
    case TDBFValueKind::kDouble:
      // NaN has no SQL value and becomes NULL.
      if (std::isnan(v.real)) {
        out.kind = TDBFSqlValue::kNull;
        return;
      }
      out.kind = TDBFSqlValue::kReal;
      out.real = v.real;
      return;
    case TDBFValueKind::kDate:
    case TDBFValueKind::kDateTime:
      out.kind = TDBFSqlValue::kText;
      out.text = std::string_view(
          out.buffer, PutDateTime(v.dateTime, v.kind == TDBFValueKind::kDateTime, out.buffer));
      return;
    case TDBFValueKind::kLogical:
      out.kind = TDBFSqlValue::kInteger;
      // A logical becomes 1 or 0, as SQLite stores booleans.
      out.integer = v.logical ? 1 : 0;
      return;
    case TDBFValueKind::kText:
      out.kind = TDBFSqlValue::kText;
      out.text = v.text;
      return;
    case TDBFValueKind::kBytes:
      out.kind = TDBFSqlValue::kBlob;
      out.text = v.text;
      return;
  }
  // A kind not handled above reads as NULL.
  out.kind = TDBFSqlValue::kNull;
}

// ---------------------------------------------------------------------------------------
// Comparisons the way SQLite makes them, where the table can be sure of that

namespace {

// Which comparisons the table makes itself: under None every term is left to SQLite.
enum class CompareClass : uint8_t { None, Numeric, Text, DateText };

CompareClass ClassOf(TDBFSqlType type) {
  switch (type) {
    case TDBFSqlType::Varchar: case TDBFSqlType::Text: return CompareClass::Text;
    case TDBFSqlType::Numeric: case TDBFSqlType::BigInt: case TDBFSqlType::Integer:
    case TDBFSqlType::Double: case TDBFSqlType::Boolean:
      return CompareClass::Numeric;
    case TDBFSqlType::Date: case TDBFSqlType::DateTime: return CompareClass::DateText;
    // Exact decimal text under the DECIMAL collation: SQLite's business.
    case TDBFSqlType::VarBytes: case TDBFSqlType::Blob: case TDBFSqlType::ExactNumeric:
    case TDBFSqlType::Money:
      return CompareClass::None;
  }
  return CompareClass::None;
}

// A DATE column has numeric affinity: SQLite turns a key such as '2020' into a number
// before comparing. Only keys that cannot be read as a number ("2020-01-05") compare as text.
bool IsDateLikeKey(std::string_view s) {
  // For example, "2020-01-05" qualifies, while "2020" and "20200105" do not and are left to
  // SQLite.
  return s.size() >= 5 && s[4] == '-' && std::all_of(s.begin(), s.begin() + 4, [](char c) {
           return c >= '0' && c <= '9';
         });
}

// Whether `key` is compared by the table for a column of this class.
bool KeyUsable(CompareClass cls, const TDBFKey& key) {
  switch (cls) {
    // Text keys on numeric columns and numeric keys on text columns are left to SQLite, whose
    // affinity rules may convert them first.
    case CompareClass::Numeric: return key.kind == TDBFKey::kInteger || key.kind == TDBFKey::kReal;
    case CompareClass::Text: return key.kind == TDBFKey::kText;
    case CompareClass::DateText: return key.kind == TDBFKey::kText && IsDateLikeKey(key.text);
    case CompareClass::None: return false;
  }
  return false;
}

int Sign(long double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// A real beyond either end of the int64 range decides the result at once; otherwise the sign of
// the difference, taken in long double, decides.
int CompareIntReal(int64_t i, double r) {
  if (r < -9223372036854775808.0) return 1;
  if (r >= 9223372036854775808.0) return -1;
  return Sign(static_cast<long double>(i) - static_cast<long double>(r));
}

int CompareBytes(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
  if (c != 0) return c < 0 ? -1 : 1;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Compares a value with a usable key; false when the table cannot be sure (the record is
// then passed on to SQLite).
bool CompareValue(const TDBFSqlValue& v, const TDBFKey& key, int& cmp) {
  if (key.kind == TDBFKey::kInteger) {
    // The bool from the comparison converts to 0 or 1, so cmp is -1, 0 or 1.
    if (v.kind == TDBFSqlValue::kInteger) cmp = v.integer < key.integer ? -1 : v.integer > key.integer;
    else if (v.kind == TDBFSqlValue::kReal) cmp = -CompareIntReal(key.integer, v.real);
    else return false;
    return true;
  }
  if (key.kind == TDBFKey::kReal) {
    if (v.kind == TDBFSqlValue::kInteger) cmp = CompareIntReal(v.integer, key.real);
    else if (v.kind == TDBFSqlValue::kReal) cmp = v.real < key.real ? -1 : v.real > key.real;
    else return false;
    return true;
  }
  if (key.kind == TDBFKey::kText && v.kind == TDBFSqlValue::kText) {
    // Plain byte order, as SQLite's BINARY collation uses; BestIndex passes text terms only under
    // that collation.
    cmp = CompareBytes(v.text, key.text);
    return true;
  }
  // Mixed pairs such as text against a numeric key stay undecided, and Matches then keeps the
  // record for SQLite to judge.
  return false;
}

bool Satisfies(int cmp, TDBFSearchOp op) {
  switch (op) {
    case TDBFSearchOp::Eq: return cmp == 0;
    case TDBFSearchOp::Lt: return cmp < 0;
    case TDBFSearchOp::Le: return cmp <= 0;
    case TDBFSearchOp::Gt: return cmp > 0;
    case TDBFSearchOp::Ge: return cmp >= 0;
    case TDBFSearchOp::Ne: return cmp != 0;
  }
  // Reached only for an op outside the six; the record then passes.
  return true;
}

// A file that cannot be sized reads as 0, which still differs from any size recorded earlier for a
// file that has content.
uintmax_t FileSize(const std::string& name) {
  std::error_code ec;
  uintmax_t n = std::filesystem::file_size(name, ec);
  return ec ? 0 : n;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The local index (IndexOnReading=ikLocal): one sorted key list per constrained column,
// built by one pass over the file on first use, rebuilt when the file changed size.

class TDBFLocalIndex : public TDBFRecordFinder {
 public:
  // Borrows the table and reads its columns and files through it, so it must not outlive that
  // table.
  explicit TDBFLocalIndex(TDBFData& data) : data_(data) {}

  bool FindRecords(const TDBFSearchTerm& term, std::vector<int64_t>& recNos) override {
    // Ne is not served; the caller keeps the term and checks it on each record.
    if (term.op == TDBFSearchOp::Ne) return false;
    const TDBFColumn& column = data_.Columns()[static_cast<size_t>(term.column)];
    CompareClass cls = ClassOf(column.sqlType);
    if (!KeyUsable(cls, term.key)) return false;
    // Build may first rescan the whole file when its size has changed since the list was made.
    ColumnIndex& index = Build(term.column, cls);
    if (!index.usable) return false;
    recNos.clear();
    if (cls == CompareClass::Numeric) {
      // Keys as long double hold every int64 and double exactly.
      long double k = term.key.kind == TDBFKey::kInteger ? static_cast<long double>(term.key.integer)
                                                         : static_cast<long double>(term.key.real);
      // lo to hi is the run of entries equal to k; Collect turns that run into the range the op
      // selects.
      auto lo = std::lower_bound(index.numbers.begin(), index.numbers.end(), k,
                                 [](const auto& e, long double x) { return e.first < x; });
      auto hi = std::upper_bound(index.numbers.begin(), index.numbers.end(), k,
                                 [](long double x, const auto& e) { return x < e.first; });
      Collect(index.numbers, lo, hi, term.op, recNos);
    } else {
      auto lo = std::lower_bound(index.texts.begin(), index.texts.end(), term.key.text,
                                 [](const auto& e, const std::string& x) { return CompareBytes(e.first, x) < 0; });
      auto hi = std::upper_bound(index.texts.begin(), index.texts.end(), term.key.text,
                                 [](const std::string& x, const auto& e) { return CompareBytes(x, e.first) < 0; });
      Collect(index.texts, lo, hi, term.op, recNos);
    }
    // Filter intersects lists with std::set_intersection, which needs sorted input, and Advance
    // groups nearby record numbers into one read.
    std::sort(recNos.begin(), recNos.end());  // read the file forwards
    return true;
  }

 private:
  // The pair built and fileSize is the cache key of one column's list. When usable is false, some
  // value could not be placed in the list, both lists are empty, and every term on the column is
  // left to a scan.
  struct ColumnIndex {
    bool built = false;
    bool usable = false;
    uintmax_t fileSize = 0;
    std::vector<std::pair<long double, int64_t>> numbers;
    std::vector<std::pair<std::string, int64_t>> texts;
  };

  template <class V, class It>
  static void Collect(const V& entries, It lo, It hi, TDBFSearchOp op, std::vector<int64_t>& out) {
    auto first = entries.begin(), last = entries.end();
    switch (op) {
      case TDBFSearchOp::Eq: first = lo; last = hi; break;
      case TDBFSearchOp::Lt: last = lo; break;
      case TDBFSearchOp::Le: last = hi; break;
      case TDBFSearchOp::Gt: first = hi; break;
      case TDBFSearchOp::Ge: first = lo; break;
      case TDBFSearchOp::Ne: break;
    }
    out.reserve(static_cast<size_t>(last - first));
    for (auto it = first; it != last; ++it) out.push_back(it->second);
  }

  ColumnIndex& Build(int column, CompareClass cls) {
    // operator[] creates an unbuilt entry on the first use of a column.
    ColumnIndex& index = indexes_[column];
    const uintmax_t size = FileSize(data_.FileName());
    // A list is reused as long as the file's size matches its size when the list was built.
    if (index.built && index.fileSize == size) return index;
    index = ColumnIndex();
    index.built = true;
    index.fileSize = size;
    const int fieldNo = data_.Columns()[static_cast<size_t>(column)].fieldNo;
    TDBFDBase* file = data_.AcquireFile();
    // The reader is released on both paths; after a failure the entry is reset to unbuilt, so the
    // next search tries the build again.
    try {
      TDBFSqlValue sv;
      bool usable = true;
      for (file->First(); !file->Eof() && usable; file->Next()) {
        // Deleted records are left out, as Advance skips them too.
        if (file->RecordDeleted()) continue;
        ToSqlValue(file->GetFieldValue(fieldNo), sv);
        if (sv.kind == TDBFSqlValue::kNull) continue;  // NULL matches no term
        if (cls == CompareClass::Numeric) {
          if (sv.kind == TDBFSqlValue::kInteger) index.numbers.emplace_back(sv.integer, file->RecNo());
          else if (sv.kind == TDBFSqlValue::kReal) index.numbers.emplace_back(sv.real, file->RecNo());
          else usable = false;  // a number kept as text: only a scan finds it
        } else {
          if (sv.kind == TDBFSqlValue::kText) index.texts.emplace_back(std::string(sv.text), file->RecNo());
          else usable = false;
        }
      }
      index.usable = usable;
    } catch (...) {
      data_.ReleaseFile(file);
      index = ColumnIndex();
      throw;
    }
    data_.ReleaseFile(file);
    if (!index.usable) {
      index.numbers.clear();
      index.texts.clear();
      return index;
    }
    // Equal keys keep their file order; only the list of the column's class has entries.
    std::stable_sort(index.numbers.begin(), index.numbers.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::stable_sort(index.texts.begin(), index.texts.end(),
                     [](const auto& a, const auto& b) { return CompareBytes(a.first, b.first) < 0; });
    return index;
  }

  TDBFData& data_;
  // Keyed by column position; each list lives as long as this object.
  std::map<int, ColumnIndex> indexes_;
};

// ---------------------------------------------------------------------------------------
// TDBFData

TDBFData::TDBFData(std::string fileName, std::string tableName, const TDBFConnectionOptions& options,
                   TDBFDataSource* owner)
    : fileName_(std::move(fileName)), tableName_(std::move(tableName)), options_(options), owner_(owner) {
  // The first reader opens here, so a file that cannot be opened, described or indexed fails the
  // construction; Describe and OpenIndex both use that reader, which then stays in the pool.
  if (owner_) lastUse_ = owner_->NextUse();
  Slot slot;
  slot.size = FileSize(fileName_);
  slot.file = TDBFDBase::OpenTable(fileName_, ReadOptions());
  Describe(*slot.file);
  OpenIndex(*slot.file);
  files_.push_back(std::move(slot));
}

// An index error is rethrown unless IgnoreIndexErrors is set; in that case it is noted and the
// table is read without an index.
void TDBFData::OpenIndex(TDBFDBase& file) {
  try {
    std::string missing;
    indexFile_ = TDBFIndexFile::OpenProductionIndex(file, &missing);
    // A non-empty missing text is noted, but the index that did open is still used.
    if (!missing.empty()) NoteIndexProblem(missing);
  } catch (const Error& e) {
    if (!options_.ignoreIndexErrors) throw;
    indexFile_.reset();
    NoteIndexProblem(std::string("The production index of ") + fileName_ + " is not used: " + e.what());
    return;
  }
  if (!indexFile_) return;
  // A key field: some tag's key expression is exactly the field's name.
  for (TDBFColumn& c : columns_) {
    // A column counts as indexed when any tag's field number equals the column's field number.
    c.field.indexed = false;
    for (int i = 0; i < indexFile_->GetIndexCount(); ++i)
      if (indexFile_->Tag(i).fieldNo == c.fieldNo) c.field.indexed = true;
  }
  // Only ikNative gets a finder on the production index; under ikLocal, RecordFinder builds the
  // local index instead, and the production index only marks the indexed columns.
  if (options_.indexOnReading == TDBFIndexKind::ikNative)
    productionIndex_ = std::make_unique<TDBFIndexFinder>(*this, *indexFile_);
}

void TDBFData::NoteIndexProblem(const std::string& why) {
  auto& notes = issues_.notes;
  // Repeated texts are dropped, so each problem is noted and logged once per table.
  if (std::find(notes.begin(), notes.end(), why) != notes.end()) return;
  notes.push_back(why);
  TLog::Global().Log(llWarn, why);  // the run log says it too, once per table and problem
}

TDBFData::~TDBFData() = default;

void TDBFData::Describe(TDBFDBase& file) {
  format_ = file.DBFFormat();
  recordCount_ = file.RecordCount();
  columns_.clear();
  for (int i = 0; i < file.FieldCount(); ++i) {
    const TDBFFieldDef& f = file.Field(i);
    // Hidden fields get no column, so a column's position and its fieldNo can differ; fieldNo
    // keeps the file's own numbering.
    if (f.hidden) continue;
    TDBFColumn c;
    c.fieldNo = i;
    c.field = f;
    c.name = f.name;
    // Names are compared by SameText: a second AMOUNT becomes AMOUNT_2 and a third AMOUNT_3, and a
    // suffix that is already taken moves on to the next number.
    for (int k = 2; std::any_of(columns_.begin(), columns_.end(),
                                [&](const TDBFColumn& o) { return SameText(o.name, c.name); });
         ++k)
      c.name = f.name + "_" + std::to_string(k);
    c.sqlType = SqlTypeOf(f, format_);
    c.declaredType = std::string(SqlTypeName(c.sqlType));
    // For example, C(10) is declared VARCHAR(10) and N(12,2) is declared NUMERIC(12, 2).
    if (c.sqlType == TDBFSqlType::Varchar || c.sqlType == TDBFSqlType::VarBytes)
      c.declaredType += "(" + std::to_string(f.length) + ")";
    else if (c.sqlType == TDBFSqlType::Numeric)
      c.declaredType += "(" + std::to_string(f.length) + ", " + std::to_string(f.decimals) + ")";
    else if (c.sqlType == TDBFSqlType::Money)  // 19 digits: exact text, as below
      c.declaredType = "MONEY TEXT COLLATE DECIMAL";
    else if (c.sqlType == TDBFSqlType::ExactNumeric)
      c.declaredType = "NUMERIC TEXT(" + std::to_string(f.length) + ", " + std::to_string(f.decimals) +
                       ") COLLATE DECIMAL";
    c.autoIncrement = f.type == '+' || (f.type == 'I' && (f.flags & 0x08) != 0);
    // Required only where the reader never gives NULL: character fields without a null bit,
    // and the binary numbers that have no blank form.
    bool neverNull =
        !f.nullable &&
        (f.type == 'C' || f.type == '+' ||
         (format_ == TDBFFormat::dfVisualFoxPro && (f.type == 'I' || f.type == 'Y')) ||
         (format_ == TDBFFormat::dfdBaseVII && f.type == 'O'));
    // AllFieldsAsNullable overrides even fields the reader never gives as NULL.
    c.required = neverNull && !options_.allFieldsAsNullable;
    columns_.push_back(std::move(c));
  }
}

// Connect passes this to sqlite3_declare_vtab; SQLite ignores the table name x there, and the
// column order is the order of columns_, which is what the index in xColumn and BestIndex refers
// to.
std::string TDBFData::DeclareSql() const {
  std::string sql = "CREATE TABLE x(";
  for (size_t i = 0; i < columns_.size(); ++i) {
    if (i) sql += ", ";
    sql += TDBFSQLInfo::QuoteIdentifier(columns_[i].name);
    sql += ' ';
    sql += columns_[i].declaredType;
    if (columns_[i].required) sql += " NOT NULL";
  }
  sql += ")";
  return sql;
}

// The warnings pointer makes every reader and writer of this table count into the same issues_.
TDBFReadOptions TDBFData::ReadOptions() {
  TDBFReadOptions r = options_.ReadOptions();
  r.warnings = &issues_;
  return r;
}

// Returns an idle reader, reopening it first when the file's size or changes_ differs from when it
// was opened. When every reader is busy, a new one is added and the owner is told through
// TrimOpenFiles. Each call must be paired with ReleaseFile.
TDBFDBase* TDBFData::AcquireFile() {
  readSinceReset_ = true;
  if (owner_) lastUse_ = owner_->NextUse();
  if (writer_) writer_->Flush();  // a scan inside a write transaction sees its changes
  if (indexChanged_ && indexFile_) {
    // The index is reloaded at the first acquire after Changed, not at the change itself.
    indexFile_->Reload();
    indexChanged_ = false;
  }
  const uintmax_t size = FileSize(fileName_);
  for (Slot& slot : files_) {
    if (slot.busy) continue;
    if (slot.size != size || slot.changes != changes_) {  // changed since: read it again
      slot.file.reset();
      slot.file = TDBFDBase::OpenTable(fileName_, ReadOptions());
      slot.size = size;
      slot.changes = changes_;
    }
    slot.busy = true;
    return slot.file.get();
  }
  Slot slot;
  slot.size = size;
  slot.changes = changes_;
  slot.file = TDBFDBase::OpenTable(fileName_, ReadOptions());
  slot.busy = true;
  files_.push_back(std::move(slot));
  TDBFDBase* file = files_.back().file.get();
  // Only the new reader is busy; the owner's trimming runs after the new reader has been added to
  // the pool.
  if (owner_) owner_->TrimOpenFiles(*this);
  return file;
}

// Marks the reader idle; a pointer that is not in the pool changes nothing.
void TDBFData::ReleaseFile(TDBFDBase* file) {
  if (owner_) lastUse_ = owner_->NextUse();
  for (Slot& slot : files_)
    if (slot.file.get() == file) slot.busy = false;
  // Files a statement kept open beyond the bound while it ran are closed when it ends.
  if (owner_) owner_->TrimOpenFiles(*this);
}

size_t TDBFData::OpenFileCount() const { return files_.size(); }

size_t TDBFData::IdleFileCount() const {
  return static_cast<size_t>(std::count_if(files_.begin(), files_.end(), [](const Slot& s) { return !s.busy; }));
}

void TDBFData::CloseIdleFiles() {
  // Busy readers stay, and because each file sits behind a unique_ptr, a running cursor's pointer
  // stays valid while the vector is compacted.
  std::erase_if(files_, [](const Slot& s) { return !s.busy; });
  // The index's descriptor too, once no scan runs: it opens again on the next search.
  if (indexFile_ && files_.empty()) indexFile_->CloseFile();
}

void TDBFData::BeginWrite(sqlite3* db) {
  // Does nothing when a writer exists: Begin and Update both call this, and only the first call of
  // a transaction creates the writer.
  if (writer_) return;
  writer_ = std::make_unique<TDBFTableWriter>(fileName_, tableName_, ReadOptions(), TDBFIndexKeys::On(db));
}

void TDBFData::EndWrite(bool commit) {
  if (!writer_) return;
  // The writer is moved out first, so writer_ is already empty even if Commit or Rollback throws,
  // and a later EndWrite does nothing.
  std::unique_ptr<TDBFTableWriter> writer = std::move(writer_);
  if (commit) writer->Commit();
  else writer->Rollback();
  // The count comes from the writer after the commit or rollback, so a rollback restores the count
  // from before the transaction.
  recordCount_ = writer->RecordCount();
  Changed();
}

// Increasing changes_ makes every idle reader reopen at its next acquire, and marks the index to
// be reloaded when there is one.
void TDBFData::Changed() {
  ++changes_;
  indexChanged_ = indexFile_ != nullptr;
  if (writer_) recordCount_ = writer_->RecordCount();
}

// The finder is dropped before the index file it was built on, then both are opened again from a
// current reader; the reader is released even if that fails.
void TDBFData::IndexRewritten() {
  indexChanged_ = false;  // the old description does not fit the new file
  TDBFDBase* file = AcquireFile();
  try {
    productionIndex_.reset();
    indexFile_.reset();
    OpenIndex(*file);
  } catch (...) {
    ReleaseFile(file);
    throw;
  }
  ReleaseFile(file);
}

void TDBFData::ResetReadIssues() {
  // Clears the counts but keeps the notes, so problems already noted are not logged again.
  issues_.ClearCounts();
  readSinceReset_ = false;
}

// May return null: under ikNative without a production index, no finder serves terms and every
// search is a scan.
TDBFRecordFinder* TDBFData::RecordFinder() {
  if (options_.indexOnReading == TDBFIndexKind::ikLocal) {
    if (!localIndex_) localIndex_ = std::make_unique<TDBFLocalIndex>(*this);
    return localIndex_.get();
  }
  return productionIndex_.get();
}

void TDBFData::SetProductionIndexFinder(std::unique_ptr<TDBFRecordFinder> finder) {
  productionIndex_ = std::move(finder);
}

// ---------------------------------------------------------------------------------------
// The SQLite module

namespace {

// SQLite's object for one connected table; data is borrowed from the data source and is not freed
// here.
struct VTab : sqlite3_vtab {
  TDBFData* data = nullptr;
  sqlite3* db = nullptr;
  std::vector<TDBFInput> values;  // one per field, reused by every change
};

// One scan. It holds a pooled reader from xOpen to xClose, and Filter resets its state for each
// new scan.
struct Cursor : sqlite3_vtab_cursor {
  TDBFData* data = nullptr;
  TDBFDBase* file = nullptr;
  std::vector<TDBFSearchTerm> terms;   // checked on every record read
  bool nothing = false;                // a term compares with NULL: no record can match
  bool useList = false;                // records come from recNos instead of a scan
  std::vector<int64_t> recNos;
  size_t listPos = 0;
  size_t readUntil = 0;                // list entries up to here were read with one read
  int64_t recNo = -1;
  bool eof = true;
  TDBFSqlValue scratch;
};

// Replaces any earlier message; SQLite takes zErrMsg and frees it with sqlite3_free.
int Fail(sqlite3_vtab* vtab, const char* message) {
  sqlite3_free(vtab->zErrMsg);
  vtab->zErrMsg = sqlite3_mprintf("%s", message);
  return SQLITE_ERROR;
}

// Serves both xCreate and xConnect. argv[2] is the table name from the statement, and any module
// argument after it is refused.
int Connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
            char** err) {
  auto* source = static_cast<TDBFDataSource*>(aux);
  TDBFData* data = argc >= 3 ? source->FindData(argv[2]) : nullptr;
  if (!data) {
    *err = sqlite3_mprintf("Table %s is not a table of this folder", argc >= 3 ? argv[2] : "");
    return SQLITE_ERROR;
  }
  if (argc > 3) {
    *err = sqlite3_mprintf("The dbf module takes no arguments (table %s)", argv[2]);
    return SQLITE_ERROR;
  }
  std::string sql = data->DeclareSql();
  int rc = sqlite3_declare_vtab(db, sql.c_str());
  if (rc != SQLITE_OK) {
    *err = sqlite3_mprintf("Table %s: cannot declare its columns: %s", data->TableName().c_str(),
                           sqlite3_errmsg(db));
    return rc;
  }
  // Freed in Disconnect, which also serves as xDestroy, so dropping the table deletes no file.
  auto* vtab = new VTab();
  vtab->data = data;
  vtab->db = db;
  *out = vtab;
  return SQLITE_OK;
}

int Disconnect(sqlite3_vtab* vtab) {
  delete static_cast<VTab*>(vtab);
  return SQLITE_OK;
}

// Only the six comparisons are mapped; LIKE, IS, IN and the others are left to SQLite.
bool OpOf(unsigned char op, TDBFSearchOp& out) {
  switch (op) {
    case SQLITE_INDEX_CONSTRAINT_EQ: out = TDBFSearchOp::Eq; return true;
    case SQLITE_INDEX_CONSTRAINT_LT: out = TDBFSearchOp::Lt; return true;
    case SQLITE_INDEX_CONSTRAINT_LE: out = TDBFSearchOp::Le; return true;
    case SQLITE_INDEX_CONSTRAINT_GT: out = TDBFSearchOp::Gt; return true;
    case SQLITE_INDEX_CONSTRAINT_GE: out = TDBFSearchOp::Ge; return true;
    case SQLITE_INDEX_CONSTRAINT_NE: out = TDBFSearchOp::Ne; return true;
    default: return false;
  }
}

// The plan: every usable term on a comparable column goes to xFilter in argv order; idxStr
// lists them as "column:op;" pairs. Nothing is omitted: SQLite checks each term again.
int BestIndex(sqlite3_vtab* tab, sqlite3_index_info* info) {
  auto* vtab = static_cast<VTab*>(tab);
  const auto& columns = vtab->data->Columns();
  const TDBFRecordFinder* finder = vtab->data->RecordFinder();
  std::string plan;
  int argc = 0;
  bool eq = false, range = false;
  for (int i = 0; i < info->nConstraint; ++i) {
    const auto& c = info->aConstraint[i];
    TDBFSearchOp op;
    if (!c.usable || c.iColumn < 0 || c.iColumn >= static_cast<int>(columns.size()) || !OpOf(c.op, op))
      continue;
    CompareClass cls = ClassOf(columns[static_cast<size_t>(c.iColumn)].sqlType);
    // Money, ExactNumeric and binary columns are never planned, so their terms are left entirely
    // to SQLite.
    if (cls == CompareClass::None) continue;
    if (cls != CompareClass::Numeric) {
      const char* coll = sqlite3_vtab_collation(info, i);
      if (coll && !SameText(coll, "BINARY")) continue;  // NOCASE and others: SQLite's business
    }
    // argv positions follow the order of the plan, which Filter relies on to pair argv[i] with the
    // i-th pair.
    info->aConstraintUsage[i].argvIndex = ++argc;
    info->aConstraintUsage[i].omit = 0;
    // For example, a term on column 3 adds "3:", the numeric value of its op, and ";".
    plan += std::to_string(c.iColumn) + ":" + std::to_string(static_cast<int>(op)) + ";";
    // The cost depends only on whether the finder can serve the column; Filter still sends every
    // term to it.
    const bool served = finder && finder->CanServe(c.iColumn);
    eq = eq || (served && op == TDBFSearchOp::Eq);
    range = range || (served && op != TDBFSearchOp::Eq && op != TDBFSearchOp::Ne);
  }
  const double rows = std::max<double>(1, static_cast<double>(vtab->data->RecordCount()));
  const bool indexed = eq || range;
  if (indexed && eq) {
    // With 1,000,000 records an equality costs about 30, a range 250,010 and a scan 1,000,010 less
    // 0.01 per term, so SQLite prefers an equality the finder serves.
    info->estimatedCost = std::log2(rows) + 10;
    info->estimatedRows = 10;
  } else if (indexed && range) {
    info->estimatedCost = rows / 4 + 10;
    info->estimatedRows = static_cast<sqlite3_int64>(rows / 4) + 1;
  } else {
    // A scan either way; a term the table checks saves SQLite a little.
    info->estimatedCost = rows + 10 - argc * 0.01;
    info->estimatedRows = static_cast<sqlite3_int64>(eq ? rows / 10 + 1 : argc ? rows / 3 + 1 : rows);
  }
  if (!plan.empty()) {
    // SQLite frees the string because needToFreeIdxStr is set; an empty plan leaves idxStr null,
    // which Filter reads as having no terms.
    info->idxStr = sqlite3_mprintf("%s", plan.c_str());
    info->needToFreeIdxStr = 1;
  }
  return SQLITE_OK;
}

// Each cursor takes its own reader from the pool, so two scans of one table never share a record
// position.
int Open(sqlite3_vtab* tab, sqlite3_vtab_cursor** out) {
  auto* vtab = static_cast<VTab*>(tab);
  try {
    auto cursor = std::make_unique<Cursor>();
    cursor->data = vtab->data;
    cursor->file = vtab->data->AcquireFile();
    *out = cursor.release();
    return SQLITE_OK;
  } catch (const std::exception& e) {
    return Fail(tab, e.what());
  }
}

int Close(sqlite3_vtab_cursor* cur) {
  auto* cursor = static_cast<Cursor*>(cur);
  if (cursor->file) cursor->data->ReleaseFile(cursor->file);
  delete cursor;
  return SQLITE_OK;
}

// A blob key keeps only its kind; KeyUsable rejects it, so it is left to SQLite.
TDBFKey KeyOf(sqlite3_value* v) {
  TDBFKey k;
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: k.kind = TDBFKey::kInteger; k.integer = sqlite3_value_int64(v); break;
    case SQLITE_FLOAT: k.kind = TDBFKey::kReal; k.real = sqlite3_value_double(v); break;
    case SQLITE_TEXT:
      k.kind = TDBFKey::kText;
      k.text.assign(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                    static_cast<size_t>(sqlite3_value_bytes(v)));
      break;
    case SQLITE_BLOB: k.kind = TDBFKey::kBlob; break;
    default: k.kind = TDBFKey::kNull; break;
  }
  return k;
}

// Whether the current record passes every term the table can decide.
bool Matches(Cursor* c) {
  for (const TDBFSearchTerm& t : c->terms) {
    const TDBFColumn& col = c->data->Columns()[static_cast<size_t>(t.column)];
    ToSqlValue(c->file->GetFieldValue(col.fieldNo), c->scratch);
    if (c->scratch.kind == TDBFSqlValue::kNull) return false;  // NULL op x is never true
    int cmp = 0;
    // An undecided comparison keeps the record, and SQLite checks the term again.
    if (CompareValue(c->scratch, t.key, cmp) && !Satisfies(cmp, t.op)) return false;
  }
  return true;
}

// Moves to the next record that is not deleted and passes the terms.
void Advance(Cursor* c) {
  for (;;) {
    if (c->useList) {
      if (c->listPos >= c->recNos.size()) break;
      c->recNo = c->recNos[c->listPos++];
      // Read on with this record only the listed ones close behind it (gaps of at most 4 KB,
      // 256 KB in all); a record far from the next is read alone.
      if (c->listPos > c->readUntil) {
        // For example, with 100-byte records and the list 10, 20, 60, 3000: the gaps 1000 and 4000
        // fit, so records 10 to 60 come in one read and 3000 is read alone.
        const int64_t recLen = std::max<int64_t>(1, c->file->RecordLength());
        size_t j = c->listPos;
        while (j < c->recNos.size() && (c->recNos[j] - c->recNos[j - 1]) * recLen <= 4096 &&
               (c->recNos[j] - c->recNo + 1) * recLen <= (256 << 10))
          ++j;
        c->readUntil = j;
        c->file->SetRecNo(c->recNo, c->recNos[j - 1]);
      } else {
        c->file->SetRecNo(c->recNo);
      }
    } else {
      ++c->recNo;
      c->file->SetRecNo(c->recNo);
    }
    // In list mode the end of the list ends the scan too; in scan mode the file's end does.
    if (c->file->Eof()) break;
    // Deleted records are counted as read too, before they are skipped.
    c->data->CountRead();
    if (c->file->RecordDeleted()) continue;
    if (!c->terms.empty() && !Matches(c)) continue;
    c->eof = false;
    return;
  }
  c->eof = true;
}

int Filter(sqlite3_vtab_cursor* cur, int, const char* idxStr, int argc, sqlite3_value** argv) {
  auto* c = static_cast<Cursor*>(cur);
  try {
    // SQLite may call Filter again on the same cursor, so everything from the previous scan is
    // cleared first.
    c->terms.clear();
    c->nothing = false;
    c->useList = false;
    c->recNos.clear();
    c->listPos = 0;
    c->readUntil = 0;
    c->recNo = -1;
    c->eof = true;
    const auto& columns = c->data->Columns();
    const char* p = idxStr ? idxStr : "";
    const char* end = p + std::strlen(p);
    // Reads the pairs in the order BestIndex wrote them; each from_chars stops at ':' or ';',
    // which the +1 steps over.
    for (int i = 0; i < argc && p < end; ++i) {
      int column = 0, op = 0;
      auto r1 = std::from_chars(p, end, column);
      auto r2 = std::from_chars(r1.ptr + 1, end, op);
      p = r2.ptr + 1;
      TDBFSearchTerm term;
      term.column = column;
      term.op = static_cast<TDBFSearchOp>(op);
      term.key = KeyOf(argv[i]);
      // One NULL key empties the whole result, with no file read at all.
      if (term.key.kind == TDBFKey::kNull) {
        c->nothing = true;  // x op NULL is never true
        return SQLITE_OK;
      }
      // Unusable keys are dropped here, so Matches never sees them and SQLite decides those terms.
      if (KeyUsable(ClassOf(columns[static_cast<size_t>(column)].sqlType), term.key))
        c->terms.push_back(std::move(term));
    }
    if (!c->terms.empty()) {
      if (TDBFRecordFinder* finder = c->data->RecordFinder()) {
        // Every term the finder serves narrows the records to read: only those found for
        // every such term remain.
        std::vector<int64_t> found, both;
        finder->SetScanTerms(c->terms);
        for (const TDBFSearchTerm& t : c->terms) {
          // A term the finder cannot serve returns false and neither narrows nor empties the list.
          if (!finder->FindRecords(t, found)) continue;
          if (!c->useList) {
            c->recNos.swap(found);
            c->useList = true;
          } else {
            both.clear();
            std::set_intersection(c->recNos.begin(), c->recNos.end(), found.begin(), found.end(),
                                  std::back_inserter(both));
            c->recNos.swap(both);
          }
          // An empty intersection ends the search; Advance then reports the end at once.
          if (c->recNos.empty()) break;
        }
      }
    }
    Advance(c);
    return SQLITE_OK;
  } catch (const std::exception& e) {
    c->eof = true;
    return Fail(cur->pVtab, e.what());
  }
}

int Next(sqlite3_vtab_cursor* cur) {
  auto* c = static_cast<Cursor*>(cur);
  try {
    Advance(c);
    return SQLITE_OK;
  } catch (const std::exception& e) {
    c->eof = true;
    return Fail(cur->pVtab, e.what());
  }
}

int Eof(sqlite3_vtab_cursor* cur) {
  auto* c = static_cast<Cursor*>(cur);
  // A cursor whose filter had a NULL key reports the end whatever its other state.
  return c->nothing || c->eof;
}

// Text and blobs are always copied (SQLITE_TRANSIENT): the views point into buffers that
// the next record overwrites, while SQLite may keep a column's register past the cursor's
// next move (the other columns of the row that holds a min() or max() are read after the
// loop), and SQLITE_STATIC values are not even copied by min() and max() themselves.
void ResultText(sqlite3_context* ctx, std::string_view text) {
  if (text.size() <= 0x7FFFFFFF)
    sqlite3_result_text(ctx, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                        SQLITE_TRANSIENT);
  else
    sqlite3_result_text64(ctx, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int Column(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
  auto* c = static_cast<Cursor*>(cur);
  if (sqlite3_vtab_nochange(ctx)) return SQLITE_OK;  // UPDATE leaves this column as it is
  try {
    TDBFSqlValue& v = c->scratch;
    ColumnSqlValue(c->data->Columns()[static_cast<size_t>(i)], *c->file, v);
    switch (v.kind) {
      case TDBFSqlValue::kNull: sqlite3_result_null(ctx); break;
      case TDBFSqlValue::kInteger: sqlite3_result_int64(ctx, v.integer); break;
      case TDBFSqlValue::kReal: sqlite3_result_double(ctx, v.real); break;
      // An empty view may have no buffer behind it; SQLite reads a null pointer as NULL.
      case TDBFSqlValue::kText: ResultText(ctx, v.text); break;
      case TDBFSqlValue::kBlob:
        sqlite3_result_blob64(ctx, v.text.empty() ? "" : v.text.data(), v.text.size(), SQLITE_TRANSIENT);
        break;
    }
    return SQLITE_OK;
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
    return SQLITE_ERROR;
  }
}

int Rowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid) {
  *rowid = static_cast<Cursor*>(cur)->recNo + 1;
  return SQLITE_OK;
}

TDBFInput InputOf(sqlite3_value* v) {
  TDBFInput in;
  // A column SQLite marks as unchanged in an UPDATE gets the default-constructed input.
  if (sqlite3_value_nochange(v)) return in;
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: in.kind = TDBFInput::kInteger; in.integer = sqlite3_value_int64(v); break;
    case SQLITE_FLOAT: in.kind = TDBFInput::kReal; in.real = sqlite3_value_double(v); break;
    case SQLITE_TEXT: {
      const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
      in.kind = TDBFInput::kText;
      // The views point into SQLite's value memory and are used only within this Update call.
      in.text = std::string_view(t ? t : "", static_cast<size_t>(sqlite3_value_bytes(v)));
      break;
    }
    case SQLITE_BLOB: {
      const auto* b = static_cast<const char*>(sqlite3_value_blob(v));
      in.kind = TDBFInput::kBlob;
      in.text = std::string_view(b ? b : "", static_cast<size_t>(sqlite3_value_bytes(v)));
      break;
    }
    default: in.kind = TDBFInput::kNull; break;
  }
  return in;
}

// INSERT (argv[0] NULL), UPDATE (argv[0] the row's rowid) and DELETE (argc 1) of one row.
int Update(sqlite3_vtab* tab, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
  auto* vtab = static_cast<VTab*>(tab);
  TDBFData* data = vtab->data;
  try {
    data->BeginWrite(vtab->db);  // normally done by Begin already
    TDBFTableWriter& w = *data->Writer();
    if (argc == 1) {
      // argv[0] holds the rowid, so the record number is rowid minus 1; the record is marked
      // deleted, not removed.
      w.SetDeleted(sqlite3_value_int64(argv[0]) - 1, true);
      data->Changed();
      return SQLITE_OK;
    }
    const bool insert = sqlite3_value_type(argv[0]) == SQLITE_NULL;
    if (insert && sqlite3_value_type(argv[1]) != SQLITE_NULL)
      return Fail(tab, ("Table " + data->TableName() + ": the rowid is the record number; it cannot be given").c_str());
    if (!insert && sqlite3_value_int64(argv[0]) != sqlite3_value_int64(argv[1]))
      return Fail(tab,
                  ("Table " + data->TableName() + ": the rowid is the record number; it cannot be changed").c_str());
    // Sized by the file's fields, hidden ones included; each column fills the slot of its fieldNo,
    // and hidden fields keep the default input.
    vtab->values.assign(static_cast<size_t>(w.Table().FieldCount()), TDBFInput());
    const auto& columns = data->Columns();
    // argv[2] onward hold the new column values in declaration order.
    for (size_t i = 0; i < columns.size() && int(i) + 2 < argc; ++i)
      vtab->values[static_cast<size_t>(columns[i].fieldNo)] = InputOf(argv[i + 2]);
    if (insert) {
      *rowid = w.Insert(vtab->values.data()) + 1;
    } else {
      w.Update(sqlite3_value_int64(argv[0]) - 1, vtab->values.data());
    }
    data->Changed();
    return SQLITE_OK;
  } catch (const std::exception& e) {
    return Fail(tab, e.what());
  }
}

int Begin(sqlite3_vtab* tab) {
  try {
    static_cast<VTab*>(tab)->data->BeginWrite(static_cast<VTab*>(tab)->db);
    return SQLITE_OK;
  } catch (const std::exception& e) {
    return Fail(tab, e.what());
  }
}

int Sync(sqlite3_vtab* tab) {
  try {
    // Writes pending changes before SQLite commits; without a writer there is nothing to write.
    if (TDBFTableWriter* w = static_cast<VTab*>(tab)->data->Writer()) w->Flush();
    return SQLITE_OK;
  } catch (const std::exception& e) {
    return Fail(tab, e.what());
  }
}

int Commit(sqlite3_vtab* tab) {
  try {
    // Commit and Rollback both go through EndWrite, which drops the writer and makes the readers
    // reopen.
    static_cast<VTab*>(tab)->data->EndWrite(true);
    return SQLITE_OK;
  } catch (const std::exception& e) {
    return Fail(tab, e.what());
  }
}

int Rollback(sqlite3_vtab* tab) {
  try {
    static_cast<VTab*>(tab)->data->EndWrite(false);
    return SQLITE_OK;
  } catch (const std::exception& e) {
    return Fail(tab, e.what());
  }
}

int Savepoint(sqlite3_vtab* tab, int id) {
  try {
    // Savepoints are passed to the writer only inside a write transaction.
    if (TDBFTableWriter* w = static_cast<VTab*>(tab)->data->Writer()) w->Mark(id);
    return SQLITE_OK;
  } catch (const std::exception& e) {
    return Fail(tab, e.what());
  }
}

int Release(sqlite3_vtab* tab, int id) {
  if (TDBFTableWriter* w = static_cast<VTab*>(tab)->data->Writer()) w->Release(id);
  return SQLITE_OK;
}

int RollbackTo(sqlite3_vtab* tab, int id) {
  try {
    auto* data = static_cast<VTab*>(tab)->data;
    if (TDBFTableWriter* w = data->Writer()) {
      w->RollbackTo(id);
      // A rollback to a savepoint changes the data, so the readers must reopen too.
      data->Changed();
    }
    return SQLITE_OK;
  } catch (const std::exception& e) {
    return Fail(tab, e.what());
  }
}

// Version 2 lets SQLite call the three savepoint methods. xCreate and xConnect share Connect, and
// xDestroy and xDisconnect share Disconnect.
const sqlite3_module kModule = {
    /* iVersion */ 2,
    /* xCreate */ Connect,
    /* xConnect */ Connect,
    /* xBestIndex */ BestIndex,
    /* xDisconnect */ Disconnect,
    /* xDestroy */ Disconnect,
    /* xOpen */ Open,
    /* xClose */ Close,
    /* xFilter */ Filter,
    /* xNext */ Next,
    /* xEof */ Eof,
    /* xColumn */ Column,
    /* xRowid */ Rowid,
    /* xUpdate */ Update,
    /* xBegin */ Begin,
    /* xSync */ Sync,
    /* xCommit */ Commit,
    /* xRollback */ Rollback,
    /* xFindFunction */ nullptr,
    /* xRename */ nullptr,
    /* xSavepoint */ Savepoint,
    /* xRelease */ Release,
    /* xRollbackTo */ RollbackTo,
    /* xShadowName */ nullptr,
};

}  // namespace

namespace {

// A decimal number as sign, significant digits (no leading zeros, no trailing zeros after
// the point) and the power of ten of the point: value = 0.<digits> x 10^point.
struct DecimalParts {
  // number stays false for text that is not a plain decimal or is too long; such values then
  // compare as bytes.
  bool number = false;
  bool negative = false;
  char digits[80];
  int count = 0;      // of digits; 0 for zero
  int64_t point = 0;  // digits before the point
};

// For example, " -0.00120" gives negative, digits "12" and point -2 (0.12 x 10^-2), and "1.5e3"
// gives digits "15" and point 4.
DecimalParts ParseDecimal(std::string_view s) {
  DecimalParts d;
  size_t i = 0, n = s.size();
  while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
  while (n > i && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
  if (i < n && (s[i] == '-' || s[i] == '+')) d.negative = s[i++] == '-';
  bool any = false, seenPoint = false;
  int64_t intDigits = 0;  // significant digits before the point
  int64_t leadingFracZeros = 0;
  for (; i < n; ++i) {
    const char c = s[i];
    if (c == '.' && !seenPoint) {
      seenPoint = true;
    } else if (c >= '0' && c <= '9') {
      any = true;
      if (d.count == 0 && c == '0') {
        if (seenPoint) ++leadingFracZeros;
        continue;
      }
      if (d.count == static_cast<int>(sizeof d.digits)) return d;  // too long to be a key here
      d.digits[d.count++] = c;
      if (!seenPoint) ++intDigits;
    } else {
      break;
    }
  }
  int64_t exponent = 0;
  if (any && i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negExp = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) negExp = s[i++] == '-';
    const size_t start = i;
    while (i < n && s[i] >= '0' && s[i] <= '9' && exponent < 100000) exponent = exponent * 10 + (s[i++] - '0');
    if (i == start) return d;
    if (negExp) exponent = -exponent;
  }
  // Nothing but trimmed spaces may follow the number: "12abc", "e5" and "" are not numbers.
  if (!any || i != n) return d;
  while (d.count > 0 && d.digits[d.count - 1] == '0') --d.count;
  d.number = true;
  // Zero in any form, such as 0, -0.00 or 0e5, is one non-negative value.
  if (d.count == 0) {
    d.negative = false;
    return d;
  }
  d.point = (intDigits > 0 ? intDigits : -leadingFracZeros) + exponent;
  return d;
}

// Zero is below any non-zero magnitude. With equal points the digits compare from the left, and a
// longer string with the same start is larger: 0.12 is below 0.123.
int CompareMagnitude(const DecimalParts& a, const DecimalParts& b) {
  if (a.count == 0 || b.count == 0) return (a.count != 0) - (b.count != 0);
  if (a.point != b.point) return a.point < b.point ? -1 : 1;
  const int n = std::min(a.count, b.count);
  const int c = std::memcmp(a.digits, b.digits, static_cast<size_t>(n));
  if (c != 0) return c < 0 ? -1 : 1;
  return (a.count > b.count) - (a.count < b.count);
}

int DecimalCollation(void*, int na, const void* pa, int nb, const void* pb) {
  return CompareDecimalText(std::string_view(static_cast<const char*>(pa), static_cast<size_t>(na)),
                            std::string_view(static_cast<const char*>(pb), static_cast<size_t>(nb)));
}

}  // namespace

int CompareDecimalText(std::string_view a, std::string_view b) {
  const DecimalParts x = ParseDecimal(a);
  const DecimalParts y = ParseDecimal(b);
  if (!x.number || !y.number) {
    // Numbers sort before text that is not a number; two such texts compare by bytes, the shorter
    // first when one starts the other.
    if (x.number != y.number) return x.number ? -1 : 1;
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0) return c < 0 ? -1 : 1;
    return (a.size() > b.size()) - (a.size() < b.size());
  }
  const bool xNeg = x.negative && x.count > 0;
  const bool yNeg = y.negative && y.count > 0;
  if (xNeg != yNeg) return xNeg ? -1 : 1;
  const int m = CompareMagnitude(x, y);
  // For two negatives the magnitude order is reversed: -2 is below -1.
  return xNeg ? -m : m;
}

void RegisterDBFModule(sqlite3* db, TDBFDataSource* source) {
  // source is the aux pointer Connect reads and gets no destructor here, so it must outlive the
  // connection's virtual tables; the collation is registered only if the module was.
  int rc = sqlite3_create_module_v2(db, "dbf", &kModule, source, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_create_collation_v2(db, "DECIMAL", SQLITE_UTF8, nullptr, DecimalCollation, nullptr);
  if (rc != SQLITE_OK)
    throw DatabaseError(std::string("Cannot register the DBF table module: ") + sqlite3_errmsg(db),
                        static_cast<unsigned>(rc));
}

}  // namespace veltrastor
