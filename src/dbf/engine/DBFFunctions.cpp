/*
 * Registers xBase-style scalar functions (VAL, STR, SUBSTR, DTOS, IIF, ...) with an SQLite
 * connection, so that SQL and index expressions can call them. Each function is one row of kDefs:
 * its name, its range of argument counts, its NULL rule, the kinds its arguments must have and its
 * implementation. RegisterFunctions gives SQLite a pointer to that row as user data and sends
 * every call through Dispatch. Dispatch applies the NULL rule, checks the argument kinds, then
 * runs the implementation and turns C++ exceptions into SQL errors. Dates travel as ISO text read
 * by ParseDateText, texts are UTF-8 counted in code points, and results that could grow become
 * NULL past ResultCap.
 */
#include "dbf/engine/DBFFunctions.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/DateTime.h"
#include "platform/Errors.h"
#include "platform/NumberFormat.h"
#include "platform/RegionalSettings.h"
#include "platform/Text.h"
#include "platform/Utf8.h"

namespace veltrastor {

namespace {

// How Dispatch treats NULL arguments. First: a NULL first argument gives NULL. All: any NULL
// argument gives NULL. None: the implementation sees NULLs itself, and no kind check runs at all.
// FirstIfOneElseAll: First for a one-argument call, All otherwise.
enum class Nulls : uint8_t { First, All, None, FirstIfOneElseAll };
// The type an argument must have for KindMatches; a mismatch ends the call with an "Invalid type
// of argument" error before the implementation runs.
enum class Kind : uint8_t { String, Integer, Number, Boolean, Date, Any };

using Impl = void (*)(sqlite3_context*, int, sqlite3_value**);

// One row of kDefs. Its address is the user data of every SQLite registration of the function.
// `kinds` has one slot per argument position, and positions past the fifth reuse the last slot.
struct Def {
  const char* name;
  int minArgs;
  int maxArgs;
  Nulls nulls;
  std::array<Kind, 5> kinds;
  Impl impl;
};

// ---------------------------------------------------------------------------------------
// Helpers

std::string_view Text(sqlite3_value* v) {
  // The view points into SQLite's own buffer and stays valid only while the value is unchanged.
  // Text is fetched before the byte count, so the count is that of the UTF-8 form. NULL gives an
  // empty view.
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return p ? std::string_view(p, static_cast<size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

// Floats are truncated toward zero (2.9 gives 2, -2.9 gives -2); other types follow
// sqlite3_value_int64's conversion.
int64_t Int(sqlite3_value* v) {
  if (sqlite3_value_type(v) == SQLITE_FLOAT) return static_cast<int64_t>(sqlite3_value_double(v));
  return sqlite3_value_int64(v);
}

// An empty view may have no buffer; SQLite would read a null pointer as NULL.
void ResultText(sqlite3_context* ctx, std::string_view s) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so `s` may point into a local
  // std::string that dies when the caller returns.
  sqlite3_result_text64(ctx, s.empty() ? "" : s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// A whole double as an integer where it fits, else the double itself.
void ResultWhole(sqlite3_context* ctx, double d) {
  // NaN has no SQL value, so it becomes NULL.
  if (std::isnan(d)) {
    sqlite3_result_null(ctx);
  } else if (d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    sqlite3_result_int64(ctx, static_cast<int64_t>(d));
  } else {
    sqlite3_result_double(ctx, d);
  }
}

// The smaller of kMaxResultBytes and the connection's SQLITE_LIMIT_LENGTH (-1 reads the limit
// without changing it); a negative limit counts as 0.
size_t ResultCap(sqlite3_context* ctx) {
  int limit = sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1);
  return std::min<size_t>(TDBFFunctions::kMaxResultBytes, static_cast<size_t>(std::max(limit, 0)));
}

// Every byte up to the blank, so tab, CR, LF and the other control characters too; UTF-8 bytes are
// all 0x80 or above and are never stripped.
bool IsBlankOrControl(unsigned char c) { return c <= ' '; }

// "yyyy-mm-dd", optionally followed by " hh:nn:ss[.fff]" (or "T" instead of the blank).
bool ParseDateText(std::string_view s, DateTime& out) {
  // Reads `n` decimal digits starting at `at`; false when they run past the end or one is not a
  // digit.
  auto num = [&](size_t at, size_t n, int& v) {
    if (at + n > s.size()) return false;
    v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    return true;
  };
  int y, m, d;
  // The "||" chain stops at the first failure, so s[4] and s[7] are read only after the size check
  // has passed.
  if (!num(0, 4, y) || s.size() < 10 || s[4] != '-' || !num(5, 2, m) || s[7] != '-' || !num(8, 2, d))
    return false;
  int h = 0, n = 0, sec = 0, ms = 0;
  if (s.size() > 10) {
    // After the date come the separator and "hh:nn"; the length must reach 16, so a lone trailing
    // blank or "T" fails.
    if ((s[10] != ' ' && s[10] != 'T') || !num(11, 2, h) || s.size() < 16 || s[13] != ':' || !num(14, 2, n))
      return false;
    if (s.size() > 16) {
      if (s[16] != ':' || !num(17, 2, sec)) return false;
      if (s.size() > 19) {
        // The fraction needs at least one digit. Only its first three digits count and short ones
        // are padded, so ".5" gives 500 ms and ".1234" gives 123 (cut, not rounded).
        if (s[19] != '.' || s.size() < 21) return false;
        int frac = 0, digits = 0;
        for (size_t i = 20; i < s.size(); ++i) {
          if (s[i] < '0' || s[i] > '9') return false;
          if (digits < 3) frac = frac * 10 + (s[i] - '0'), ++digits;
        }
        while (digits < 3) frac *= 10, ++digits;
        ms = frac;
      }
    }
  }
  // Whether the numbers form a real date and time (month 1..12 and so on) is left to
  // TryEncodeDateTime.
  return TryEncodeDateTime(y, m, d, h, n, sec, ms, out);
}

// Only TEXT counts as a date; an integer or float argument never does.
bool DateArg(sqlite3_value* v, DateTime& out) {
  return sqlite3_value_type(v) == SQLITE_TEXT && ParseDateText(Text(v), out);
}

bool KindMatches(sqlite3_value* v, Kind kind) {
  const int t = sqlite3_value_type(v);
  switch (kind) {
    case Kind::Any: return true;
    case Kind::String: return t == SQLITE_TEXT;
    case Kind::Number: return t == SQLITE_INTEGER || t == SQLITE_FLOAT;
    case Kind::Boolean: return t == SQLITE_INTEGER;
    case Kind::Integer:
      if (t == SQLITE_INTEGER) return true;
      if (t == SQLITE_FLOAT) {
        double d = sqlite3_value_double(v);
        return d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0;
      }
      return false;
    case Kind::Date: {
      DateTime dt;
      return DateArg(v, dt);
    }
  }
  // Reached only for a value outside the enum; such a value matches nothing.
  return false;
}

// The single C entry point SQLite calls for every function in kDefs; the Def comes back out of the
// user data given at registration.
void Dispatch(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  const Def& def = *static_cast<const Def*>(sqlite3_user_data(ctx));
  Nulls nulls = def.nulls;
  // STR(x) thus gives NULL only for a NULL x, while STR(x, 10, NULL) gives NULL too.
  if (nulls == Nulls::FirstIfOneElseAll) nulls = argc == 1 ? Nulls::First : Nulls::All;
  if (nulls == Nulls::First && argc > 0 && sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  if (nulls == Nulls::All)
    for (int i = 0; i < argc; ++i)
      if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
      }
  if (nulls != Nulls::None)
    for (int i = 0; i < argc; ++i)
      if (!KindMatches(argv[i], def.kinds[static_cast<size_t>(std::min(i, 4))])) {
        std::string message = "Invalid type of argument #" + std::to_string(i + 1) + " for function " + def.name;
        sqlite3_result_error(ctx, message.c_str(), -1);
        return;
      }
  // Exceptions must not cross SQLite's C frames: memory exhaustion becomes SQLITE_NOMEM, and any
  // other exception becomes an error text prefixed with the function's name.
  try {
    def.impl(ctx, argc, argv);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  } catch (const std::exception& e) {
    std::string message = std::string(def.name) + ": " + e.what();
    sqlite3_result_error(ctx, message.c_str(), -1);
  }
}

// Case mapping for the scripts DBF code pages carry: ASCII, Latin-1, Latin Extended-A,
// Greek and Cyrillic.
char32_t ToUpperCp(char32_t c) {
  // ASCII letters differ by 32.
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  // Latin-1 à..þ map down by 0x20; 0xF7 (÷) has no case and is skipped. ß (0xDF) lies below the
  // range and stays.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  // ÿ's capital lies outside Latin-1, at U+0178.
  if (c == 0xFF) return 0x178;
  // In these Latin Extended-A pairs the capital is even: clearing the low bit maps 0x101 to 0x100.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c & ~char32_t(1);
  // In these pairs the capital is odd: 0x13A becomes 0x139, and odd code points are already
  // capitals.
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 0) ? c - 1 : c;
  // Greek α..ω map down by 0x20; final sigma 0x3C2 is skipped because 0x3A2 is no letter.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  // Cyrillic ѐ..џ have their capitals 0x50 lower, at 0x400..0x40F.
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

// The inverse of ToUpperCp over the same ranges; 0x130 is skipped because its low-bit partner
// 0x131 is not its small letter, and 0xD7 (×) has no case.
char32_t ToLowerCp(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c == 0x178) return 0xFF;
  if ((c >= 0x100 && c <= 0x137 && c != 0x130) || (c >= 0x14A && c <= 0x177)) return c | 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c % 2 == 1) ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

// ASCII bytes are mapped one at a time without decoding. A sequence that decodes to U+FFFD is
// copied as its original bytes, so invalid UTF-8 passes through unchanged. The loop relies on
// NextCodePoint moving `i` past what it read.
std::string MapCase(std::string_view s, char32_t (*map)(char32_t)) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      out += static_cast<char>(map(static_cast<unsigned char>(s[i])));
      ++i;
      continue;
    }
    size_t start = i;
    char32_t c = NextCodePoint(s, i);
    if (c == 0xFFFD) out.append(s.substr(start, i - start));  // keep bytes that are not UTF-8
    else AppendUtf8(out, map(c));
  }
  return out;
}

// Byte offset of code point number `index` (0-based); s.size() when past the end.
size_t ByteOffset(std::string_view s, int64_t index) {
  // Each step decodes one code point; an index of 0 or less gives 0.
  size_t pos = 0;
  for (int64_t k = 0; k < index && pos < s.size(); ++k) NextCodePoint(s, pos);
  return pos;
}

// 0 for an empty text; callers that must tell this apart from a leading NUL also test emptiness.
char32_t FirstCp(std::string_view s) {
  size_t pos = 0;
  return s.empty() ? 0 : NextCodePoint(s, pos);
}

// `times` must not be negative; callers bound it against ResultCap before calling.
std::string Repeat(std::string_view unit, int64_t times) {
  std::string out;
  out.reserve(unit.size() * static_cast<size_t>(times));
  for (int64_t i = 0; i < times; ++i) out.append(unit);
  return out;
}

// ---------------------------------------------------------------------------------------
// The functions

void FnVal(sqlite3_context* ctx, int, sqlite3_value** a) {
  // Integer text is tried first so "42" stays an exact integer; otherwise "3.5" is read as a float
  // with "." as the separator whatever the region. Text that is no number, or is infinite, gives
  // NULL.
  std::string_view s = Text(a[0]);
  if (auto i = TryStrToInt(s)) return sqlite3_result_int64(ctx, *i);
  RegionalSettings rs = DefaultRegionalSettings();
  rs.decimalSeparator = '.';
  auto d = TryStrToFloat(s, rs);
  if (d && std::isfinite(*d)) return sqlite3_result_double(ctx, *d);
  sqlite3_result_null(ctx);
}

// ABS: INT64_MIN has no positive int64, so its absolute value comes back as the double 2^63.
void FnAbs(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (sqlite3_value_type(a[0]) == SQLITE_INTEGER) {
    int64_t i = sqlite3_value_int64(a[0]);
    if (i == std::numeric_limits<int64_t>::min()) return sqlite3_result_double(ctx, 9223372036854775808.0);
    return sqlite3_result_int64(ctx, i < 0 ? -i : i);
  }
  sqlite3_result_double(ctx, std::fabs(sqlite3_value_double(a[0])));
}

// FLOOR, CEIL, ROUND, INT: integers pass unchanged; doubles go through F and come back as integers
// where they fit (FLOOR(2.7) gives 2, ROUND(2.5) gives 2, ROUND(3.5) gives 4).
template <double (*F)(double)>
void FnWhole(sqlite3_context* ctx, int, sqlite3_value** a) {
  if (sqlite3_value_type(a[0]) == SQLITE_INTEGER) return sqlite3_result_int64(ctx, sqlite3_value_int64(a[0]));
  ResultWhole(ctx, F(sqlite3_value_double(a[0])));
}
double Floor(double d) { return std::floor(d); }
double Ceil(double d) { return std::ceil(d); }
double RoundHalfEven(double d) { return std::nearbyint(d); }  // default rounding: ties to even
double Trunc(double d) { return std::trunc(d); }

// A negative argument gives NULL rather than NaN.
void FnSqrt(sqlite3_context* ctx, int, sqlite3_value** a) {
  double d = sqlite3_value_double(a[0]);
  if (d < 0) return sqlite3_result_null(ctx);
  sqlite3_result_double(ctx, std::sqrt(d));
}

template <double (*F)(double)>
void FnLog(sqlite3_context* ctx, int, sqlite3_value** a) {
  double d = sqlite3_value_double(a[0]);
  if (!(d > 0)) return sqlite3_result_null(ctx);
  sqlite3_result_double(ctx, F(d));
}
double Ln(double d) { return std::log(d); }
double Log10(double d) { return std::log10(d); }

// STR(x, len, dec, pad): len 1..20 (else 10), dec >= 0, pad the first character of a text.
// Integers in decimal; otherwise at most `dec` decimals (no more than the shortest text of x
// has, and fewer when the text would exceed len), or x rounded when dec is 0. A result longer
// than len without decimals becomes len asterisks; a shorter one is padded on the left.
void FnStr(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  // Lengths outside 1..20 fall back to 10. The pad is the first code point of a non-empty fourth
  // argument.
  int64_t len = argc >= 2 ? Int(a[1]) : 10;
  if (len < 1 || len > 20) len = 10;
  int64_t dec = argc >= 3 ? Int(a[2]) : 0;
  if (dec < 0) dec = 0;
  std::string pad = " ";
  if (argc >= 4) {
    std::string_view p = Text(a[3]);
    if (!p.empty()) pad = std::string(Utf8Left(p, 1));
  }
  const RegionalSettings& rs = DefaultRegionalSettings();
  std::string s;
  if (sqlite3_value_type(a[0]) == SQLITE_INTEGER) {
    s = IntToStr(sqlite3_value_int64(a[0]));
  } else {
    double x = sqlite3_value_double(a[0]);
    if (!std::isfinite(x)) return sqlite3_result_null(ctx);
    if (dec != 0) {
      // decimals of the shortest text of x
      std::string shortest = FloatToStr(x, rs);
      int64_t have = dec;
      // A shortest text in exponent form says nothing about decimals, so `dec` is taken as asked.
      // Example: STR(2.5, 10, 3) finds one decimal in "2.5", so k is 1 and the result is "
      // 2.5".
      if (shortest.find('E') == std::string::npos) {
        size_t sep = shortest.find(rs.decimalSeparator);
        have = sep == std::string::npos ? 0 : static_cast<int64_t>(shortest.size() - sep - 1);
      }
      int64_t k = std::min(dec, have);
      s = FloatToStrFixed(x, static_cast<int>(k), rs);
      size_t sep = s.find(rs.decimalSeparator);
      if (static_cast<int64_t>(s.size()) > len && sep != std::string::npos) {
        // The room left after the integer part and the separator; 0 when there is none, which
        // drops the separator too.
        k = std::max<int64_t>(0, len - static_cast<int64_t>(sep + 1));
        s = FloatToStrFixed(x, static_cast<int>(k), rs);
      }
    } else {
      s = FloatToStrFixed(x, 0, rs);
    }
  }
  const int64_t n = static_cast<int64_t>(CodePointCount(s));
  // Only a text without a separator becomes asterisks: STR(123456, 4) gives "****".
  if (n > len && s.find(rs.decimalSeparator) == std::string::npos) {
    s.assign(static_cast<size_t>(len), '*');
  } else if (n < len) {
    // Widths are counted in code points, so multibyte pads work: STR(42, 5, 0, "0") gives "00042".
    s = Repeat(pad, len - n) + s;
  }
  ResultText(ctx, s);
}

// Values past U+10FFFF and surrogate halves have no UTF-8 form and give NULL; CHR(233) gives the
// two-byte "é".
void FnChr(sqlite3_context* ctx, int, sqlite3_value** a) {
  int64_t n = Int(a[0]);
  if (n < 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return sqlite3_result_null(ctx);
  std::string s;
  AppendUtf8(s, static_cast<char32_t>(n));
  ResultText(ctx, s);
}

void FnAsc(sqlite3_context* ctx, int, sqlite3_value** a) {
  // 0 for an empty text.
  sqlite3_result_int64(ctx, static_cast<int64_t>(FirstCp(Text(a[0]))));
}

// Leading bytes up to the blank go; trailing ones stay.
void FnLTrim(sqlite3_context* ctx, int, sqlite3_value** a) {
  std::string_view s = Text(a[0]);
  size_t b = 0;
  while (b < s.size() && IsBlankOrControl(static_cast<unsigned char>(s[b]))) ++b;
  ResultText(ctx, s.substr(b));
}

void FnTrim(sqlite3_context* ctx, int, sqlite3_value** a) {
  std::string_view s = Text(a[0]);
  size_t b = 0, e = s.size();
  while (b < e && IsBlankOrControl(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && IsBlankOrControl(static_cast<unsigned char>(s[e - 1]))) --e;
  ResultText(ctx, s.substr(b, e - b));
}

void FnLen(sqlite3_context* ctx, int, sqlite3_value** a) {
  // Code points, not bytes: LEN("é") is 1.
  sqlite3_result_int64(ctx, static_cast<int64_t>(CodePointCount(Text(a[0]))));
}

void FnLower(sqlite3_context* ctx, int, sqlite3_value** a) { ResultText(ctx, MapCase(Text(a[0]), ToLowerCp)); }
void FnUpper(sqlite3_context* ctx, int, sqlite3_value** a) { ResultText(ctx, MapCase(Text(a[0]), ToUpperCp)); }

// The first character and each one after a blank become capitals, the rest small letters: "hELLO
// wORLD" gives "Hello World". Only a blank, not a tab, starts a new word.
void FnProper(sqlite3_context* ctx, int, sqlite3_value** a) {
  std::string_view s = Text(a[0]);
  std::string out;
  out.reserve(s.size());
  bool upNext = true;
  size_t i = 0;
  while (i < s.size()) {
    size_t start = i;
    char32_t c = NextCodePoint(s, i);
    if (c == 0xFFFD) out.append(s.substr(start, i - start));
    else AppendUtf8(out, upNext ? ToUpperCp(ToLowerCp(c)) : ToLowerCp(c));
    upNext = c == ' ';
  }
  ResultText(ctx, out);
}

// True when upper-case mapping leaves the first character as it is, so a first character without
// case, such as "1", gives 1 too; an empty text gives 0.
void FnIsUpper(sqlite3_context* ctx, int, sqlite3_value** a) {
  std::string_view s = Text(a[0]);
  char32_t c = FirstCp(s);
  sqlite3_result_int(ctx, !s.empty() && ToUpperCp(c) == c);
}

void FnIsLower(sqlite3_context* ctx, int, sqlite3_value** a) {
  std::string_view s = Text(a[0]);
  char32_t c = FirstCp(s);
  sqlite3_result_int(ctx, !s.empty() && ToLowerCp(c) == c);
}

// ASCII digits only.
void FnIsDigit(sqlite3_context* ctx, int, sqlite3_value** a) {
  std::string_view s = Text(a[0]);
  sqlite3_result_int(ctx, !s.empty() && s[0] >= '0' && s[0] <= '9');
}

// ASCII letters only, so a text starting with "é" gives 0.
void FnIsAlpha(sqlite3_context* ctx, int, sqlite3_value** a) {
  std::string_view s = Text(a[0]);
  sqlite3_result_int(ctx, !s.empty() && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')));
}

// A count of 0 or less gives an empty text.
void FnLeft(sqlite3_context* ctx, int, sqlite3_value** a) {
  int64_t n = Int(a[1]);
  ResultText(ctx, n <= 0 ? std::string_view() : Utf8Left(Text(a[0]), static_cast<size_t>(n)));
}

void FnRight(sqlite3_context* ctx, int, sqlite3_value** a) {
  int64_t n = Int(a[1]);
  ResultText(ctx, n <= 0 ? std::string_view() : Utf8Right(Text(a[0]), static_cast<size_t>(n)));
}

// SUBSTR(s, from): the rest of s from character `from` (1-based; below 1 counts as 1).
void FnSubstr(sqlite3_context* ctx, int, sqlite3_value** a) {
  // SUBSTR("abc", 2) gives "bc"; a start past the end gives an empty text.
  std::string_view s = Text(a[0]);
  int64_t from = std::max<int64_t>(1, Int(a[1]));
  ResultText(ctx, s.substr(ByteOffset(s, from - 1)));
}

enum class PadSide { Left, Right, Center };

// PADL, PADR, PADC: `n` is the wanted width in code points. The pad is the first code point of a
// non-empty third argument, else a blank.
template <PadSide Side>
void FnPad(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  std::string_view s = Text(a[0]);
  int64_t n = Int(a[1]);
  std::string_view c = " ";
  if (argc >= 3 && !Text(a[2]).empty()) c = Utf8Left(Text(a[2]), 1);
  const int64_t have = static_cast<int64_t>(CodePointCount(s));
  if (n <= have) return ResultText(ctx, s);  // never cut
  const int64_t missing = n - have;
  // The division comes first so that missing * c.size() cannot overflow; a result over ResultCap
  // gives NULL.
  if (static_cast<uint64_t>(missing) > ResultCap(ctx) / c.size() ||
      s.size() + static_cast<size_t>(missing) * c.size() > ResultCap(ctx))
    return sqlite3_result_null(ctx);
  int64_t left = 0, right = 0;
  if (Side == PadSide::Left) left = missing;
  else if (Side == PadSide::Right) right = missing;
  else {
    // An odd surplus puts the extra character on the right: PADC("ab", 5) has 3 missing, 1 on the
    // left and 2 on the right, giving " ab  ".
    left = right = missing / 2;
    if (have + left + right < n) ++right;
  }
  ResultText(ctx, Repeat(c, left) + std::string(s) + Repeat(c, right));
}

// AT(find, s[, start]): the 1-based code-point position of the first `find` at or after character
// `start`, 0 when it is absent or `find` is empty. The search runs on bytes and the byte offset is
// counted back in characters: AT("c", "abc") gives 3.
void FnAt(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  std::string_view find = Text(a[0]), s = Text(a[1]);
  int64_t start = argc >= 3 ? std::max<int64_t>(1, Int(a[2])) : 1;
  if (find.empty()) return sqlite3_result_int(ctx, 0);
  size_t off = ByteOffset(s, start - 1);
  size_t at = s.find(find, off);
  if (at == std::string_view::npos) return sqlite3_result_int(ctx, 0);
  sqlite3_result_int64(ctx, static_cast<int64_t>(CodePointCount(s.substr(0, at))) + 1);
}

void FnIif(sqlite3_context* ctx, int, sqlite3_value** a) {
  // The condition is an integer (Boolean kind); the chosen argument is returned with its own type.
  sqlite3_result_value(ctx, sqlite3_value_int64(a[0]) != 0 ? a[1] : a[2]);
}

// -1, 0 or 1. Two integers are compared exactly; any other pair is widened to long double first.
int CompareNumbers(sqlite3_value* x, sqlite3_value* y) {
  if (sqlite3_value_type(x) == SQLITE_INTEGER && sqlite3_value_type(y) == SQLITE_INTEGER) {
    int64_t i = sqlite3_value_int64(x), j = sqlite3_value_int64(y);
    return i < j ? -1 : i > j;
  }
  long double i = sqlite3_value_type(x) == SQLITE_INTEGER ? static_cast<long double>(sqlite3_value_int64(x))
                                                           : static_cast<long double>(sqlite3_value_double(x));
  long double j = sqlite3_value_type(y) == SQLITE_INTEGER ? static_cast<long double>(sqlite3_value_int64(y))
                                                           : static_cast<long double>(sqlite3_value_double(y));
  return i < j ? -1 : i > j;
}

void FnMin(sqlite3_context* ctx, int, sqlite3_value** a) {
  // A tie returns the first argument, and MAX does the same.
  sqlite3_result_value(ctx, CompareNumbers(a[0], a[1]) <= 0 ? a[0] : a[1]);
}
void FnMax(sqlite3_context* ctx, int, sqlite3_value** a) {
  sqlite3_result_value(ctx, CompareNumbers(a[0], a[1]) >= 0 ? a[0] : a[1]);
}

void FnMod(sqlite3_context* ctx, int, sqlite3_value** a) {
  // MOD(-7, 3) gives -1.
  int64_t x = Int(a[0]), y = Int(a[1]);
  if (y == 0) return sqlite3_result_null(ctx);
  if (y == -1) return sqlite3_result_int64(ctx, 0);  // INT64_MIN % -1 overflows
  sqlite3_result_int64(ctx, x % y);                   // C++ keeps the sign of x
}

void FnReplicate(sqlite3_context* ctx, int, sqlite3_value** a) {
  std::string_view s = Text(a[0]);
  int64_t n = Int(a[1]);
  if (n <= 0 || s.empty()) return ResultText(ctx, "");
  // The cap is tested by division so that n * s.size() cannot overflow.
  if (static_cast<uint64_t>(n) > ResultCap(ctx) / s.size()) return sqlite3_result_null(ctx);
  ResultText(ctx, Repeat(s, n));
}

void FnSpace(sqlite3_context* ctx, int, sqlite3_value** a) {
  int64_t n = Int(a[0]);
  if (n <= 0) return ResultText(ctx, "");
  if (static_cast<uint64_t>(n) > ResultCap(ctx)) return sqlite3_result_null(ctx);
  ResultText(ctx, std::string(static_cast<size_t>(n), ' '));
}

void FnDtos(sqlite3_context* ctx, int, sqlite3_value** a);

// DTOC(d): "YYYY-MM-DD"; DTOC(d, 1): "YYYYMMDD", as DTOS.
void FnDtoc(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  // Only the integer 1 picks the compact form; any other second argument gives the ISO form.
  // FnDtos reads only a[0], hence argc 1.
  if (argc == 2 && sqlite3_value_type(a[1]) == SQLITE_INTEGER && sqlite3_value_int64(a[1]) == 1)
    return FnDtos(ctx, 1, a);
  DateTime dt;
  // A non-date gives the empty date's mask rather than NULL.
  if (!DateArg(a[0], dt)) return ResultText(ctx, "    -  -  ");
  ResultText(ctx, IsoDate(dt));
}

void FnDtos(sqlite3_context* ctx, int, sqlite3_value** a) {
  DateTime dt;
  if (!DateArg(a[0], dt)) return ResultText(ctx, "        ");
  int y, m, d;
  DecodeDate(dt, y, m, d);
  // Years that need more than four digits cannot fit the eight characters and give blanks, as a
  // non-date does.
  if (y < 0 || y > 9999) return ResultText(ctx, "        ");
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
  ResultText(ctx, buf);
}

// CTOD(s): "YYYYMMDD" (the first eight characters all digits) or a date text; NULL for
// NULL and for text that is no date.
void FnCtod(sqlite3_context* ctx, int, sqlite3_value** a) {
  // NULL is answered here because the NULL rule of CTOD is None.
  if (sqlite3_value_type(a[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string_view s = Text(a[0]);
  DateTime dt;
  // Eight leading digits are read as YYYYMMDD and anything after them is ignored; an impossible
  // date gives NULL.
  if (s.size() >= 8 && std::all_of(s.begin(), s.begin() + 8, [](char c) { return c >= '0' && c <= '9'; })) {
    auto part = [&](size_t at, size_t n) {
      int v = 0;
      for (size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
      return v;
    };
    if (!TryEncodeDate(part(0, 4), part(4, 2), part(6, 2), dt)) return sqlite3_result_null(ctx);
    return ResultText(ctx, IsoDate(dt));
  }
  if (!ParseDateText(s, dt)) return sqlite3_result_null(ctx);
  // The time of a date-time text is dropped: only the day remains.
  ResultText(ctx, IsoDate(DateTime{dt.days, 0}));
}

// TTOC(t): the time of t as "hh:nn:ss"; TTOC(t, 1): "YYYYMMDDhhnnss", the form date-time
// index keys use.
void FnTtoc(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  // With a non-date, `dt` keeps the value it was constructed with.
  DateTime dt;
  DateArg(a[0], dt);
  int h, n, s, ms;
  DecodeTime(dt, h, n, s, ms);
  char buf[32];
  // Only an argument equal to 1 selects the compact form.
  if (argc == 2 && Int(a[1]) == 1) {
    int y, m, d;
    DecodeDate(dt, y, m, d);
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", y, m, d, h, n, s);
  } else {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, n, s);
  }
  ResultText(ctx, buf);
}

void FnTtod(sqlite3_context* ctx, int, sqlite3_value** a) {
  DateTime dt;
  DateArg(a[0], dt);
  // The time of a date-time is dropped.
  ResultText(ctx, IsoDate(DateTime{dt.days, 0}));
}

// EMPTY: NULL, a text of nothing but blanks, tabs and line ends (a blank character field), an
// empty blob and a numeric zero are empty. A boolean is an integer
// here, so EMPTY(false) is true, as in xBase.
void FnEmpty(sqlite3_context* ctx, int, sqlite3_value** a) {
  // NULL is tested here because the NULL rule of EMPTY is None.
  bool empty = false;
  switch (sqlite3_value_type(a[0])) {
    case SQLITE_NULL: empty = true; break;
    case SQLITE_TEXT:
      empty = Text(a[0]).find_first_not_of(" \t\r\n") == std::string_view::npos;
      break;
    case SQLITE_BLOB: empty = sqlite3_value_bytes(a[0]) == 0; break;
    case SQLITE_INTEGER: empty = sqlite3_value_int64(a[0]) == 0; break;
    case SQLITE_FLOAT: empty = sqlite3_value_double(a[0]) == 0.0; break;
  }
  sqlite3_result_int(ctx, empty);
}

// Matches are replaced left to right without overlap, the search resuming after each one:
// STRTRAN("aaa", "aa", "b") gives "ba". Without a third argument every match is deleted; an empty
// `find` returns s unchanged. The cap is checked as the text grows.
void FnStrtran(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  std::string_view s = Text(a[0]), find = Text(a[1]);
  std::string_view repl = argc >= 3 ? Text(a[2]) : std::string_view();
  if (find.empty()) return ResultText(ctx, s);
  std::string out;
  size_t pos = 0;
  for (size_t at; (at = s.find(find, pos)) != std::string_view::npos; pos = at + find.size()) {
    out.append(s.substr(pos, at - pos));
    out.append(repl);
    if (out.size() > ResultCap(ctx)) return sqlite3_result_null(ctx);
  }
  out.append(s.substr(pos));
  ResultText(ctx, out);
}

// The k-th character of `from` becomes the k-th of `to`; with repeats the first one in `from`
// wins. Characters of `from` with no partner in `to` are deleted: CHRTRAN("abc", "ab", "X") gives
// "Xc".
void FnChrtran(sqlite3_context* ctx, int, sqlite3_value** a) {
  std::string_view s = Text(a[0]), from = Text(a[1]), to = Text(a[2]);
  std::vector<char32_t> f, t;
  for (size_t i = 0; i < from.size();) f.push_back(NextCodePoint(from, i));
  for (size_t i = 0; i < to.size();) t.push_back(NextCodePoint(to, i));
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    char32_t c = NextCodePoint(s, i);
    auto it = std::find(f.begin(), f.end(), c);
    if (it == f.end()) {
      out.append(s.substr(start, i - start));
    } else {
      size_t k = static_cast<size_t>(it - f.begin());
      if (k < t.size()) AppendUtf8(out, t[k]);
    }
  }
  ResultText(ctx, out);
}

// RTRIM (xBase's TRIM): s without trailing blanks; leading ones and other characters stay.
void FnRTrim(sqlite3_context* ctx, int, sqlite3_value** a) {
  // Only blanks are removed, unlike TRIM, which removes all bytes up to the blank at both ends.
  std::string_view s = Text(a[0]);
  size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  ResultText(ctx, s.substr(0, e));
}

// YEAR, MONTH, DAY, DOW of a date or date-time; 0 for NULL and for what is no date, as xBase
// gives for an empty date.
enum class DatePart { Year, Month, Day, Dow };

template <DatePart Part>
void FnDatePart(sqlite3_context* ctx, int, sqlite3_value** a) {
  DateTime dt;
  // NULL reaches this point because the rule is None, and gives 0 as a non-date does.
  if (!DateArg(a[0], dt)) return sqlite3_result_int(ctx, 0);
  int y, m, d;
  DecodeDate(dt, y, m, d);
  const int part = Part == DatePart::Year    ? y
                   : Part == DatePart::Month ? m
                   : Part == DatePart::Day   ? d
                                             : DayOfWeek(dt);
  sqlite3_result_int(ctx, part);
}

// Indexed by DayOfWeek - 1, so DOW reads 1 for Sunday.
constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

// CDOW, CMONTH: the English name of the day of the week or of the month; empty for NULL and
// for what is no date.
void FnCdow(sqlite3_context* ctx, int, sqlite3_value** a) {
  DateTime dt;
  ResultText(ctx, DateArg(a[0], dt) ? kDayNames[DayOfWeek(dt) - 1] : "");
}

void FnCmonth(sqlite3_context* ctx, int, sqlite3_value** a) {
  DateTime dt;
  if (!DateArg(a[0], dt)) return ResultText(ctx, "");
  int y, m, d;
  DecodeDate(dt, y, m, d);
  ResultText(ctx, kMonthNames[m - 1]);
}

// DATE(): today, on the local clock.
void FnDate(sqlite3_context* ctx, int, sqlite3_value**) { ResultText(ctx, IsoDate(DateTime{NowLocal().days, 0})); }

// STOD(s): the date "YYYYMMDD" denotes; NULL (the empty date) for anything else.
void FnStod(sqlite3_context* ctx, int, sqlite3_value** a) {
  // Exactly eight digits. Reading stops at the first non-digit, and a longer text fails the size
  // test, so "202401019" gives NULL. Non-text gives an empty view and so NULL.
  std::string_view s = sqlite3_value_type(a[0]) == SQLITE_TEXT ? Text(a[0]) : std::string_view();
  int v[3] = {0, 0, 0};
  const size_t width[3] = {4, 2, 2};
  size_t at = 0;
  for (int k = 0; k < 3; ++k)
    for (size_t i = 0; i < width[k]; ++i, ++at) {
      if (at >= s.size() || s[at] < '0' || s[at] > '9') return sqlite3_result_null(ctx);
      v[k] = v[k] * 10 + (s[at] - '0');
    }
  DateTime dt;
  if (s.size() != 8 || !TryEncodeDate(v[0], v[1], v[2], dt)) return sqlite3_result_null(ctx);
  ResultText(ctx, IsoDate(dt));
}

// x in `len` characters with `dec` decimals, rounded half away from zero, "." as the
// separator whatever the regional settings (index keys must not depend on them); len
// asterisks when it does not fit. xBase's STR with all its arguments given.
std::string FixedWidth(double x, int64_t len, int64_t dec) {
  // Decimals are clamped to 0..15. std::round rounds the scaled value half away from zero: 2.5
  // with 0 decimals gives 3 and -2.5 gives -3.
  dec = std::clamp<int64_t>(dec, 0, 15);
  const double scale = std::pow(10.0, static_cast<double>(dec));
  const double rounded = std::round(x * scale) / scale;
  char buf[64];
  // A value that is not finite, or reaches 1e21, never fits the width, so it yields n = -1 and
  // asterisks; this also keeps the text within buf.
  int n = std::isfinite(rounded) && std::fabs(rounded) < 1e21
              ? std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(dec), rounded)
              : -1;
  // A text of only "-", "0" and "." that starts with "-" is a negative value rounded to zero:
  // -0.001 with 2 decimals would read "-0.00" and is printed again from 0.0.
  if (n > 0 && std::string_view(buf, static_cast<size_t>(n)).find_first_not_of("-0.") == std::string_view::npos &&
      buf[0] == '-')
    n = std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(dec), 0.0);  // no "-0.00"
  if (n < 0 || n > len) return std::string(static_cast<size_t>(len), '*');
  return std::string(static_cast<size_t>(len - n), ' ') + std::string(buf, static_cast<size_t>(n));
}

// STR_XBASE(x, len [, dec]): xBase's own STR, which index keys such as "STR(PRICE, 10, 2)"
// need: always `dec` decimals ("      3.10"), "." as the separator, len asterisks when x does
// not fit. (STR keeps the decimals x has and the regional separator, for display.)
std::string XBaseStr(sqlite3_value* x, int64_t len, int64_t dec) {
  // An integer without decimals is printed exactly by IntToStr, with no detour through double; all
  // else goes through FixedWidth, which already pads or fills with asterisks. The lines below pad
  // the IntToStr text: XBaseStr(3.1, 10, 2) gives "      3.10".
  std::string s = sqlite3_value_type(x) == SQLITE_INTEGER && dec <= 0 ? IntToStr(sqlite3_value_int64(x))
                                                                       : FixedWidth(sqlite3_value_double(x), len, dec);
  if (static_cast<int64_t>(s.size()) > len) s.assign(static_cast<size_t>(len), '*');
  else s.insert(0, static_cast<size_t>(len) - s.size(), ' ');
  return s;
}

void FnStrXBase(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  const int64_t len = Int(a[1]);
  // Widths outside 1..64 give NULL.
  if (len < 1 || len > 64) return sqlite3_result_null(ctx);
  ResultText(ctx, XBaseStr(a[0], len, argc >= 3 ? Int(a[2]) : 0));
}

// STRZERO(n [, len [, dec]]): n as xBase's STR gives it (len 10 and no decimals by default),
// the leading blanks turned into zeros and a minus sign moved to the front ("-0005").
void FnStrZero(sqlite3_context* ctx, int argc, sqlite3_value** a) {
  // STRZERO(-5, 5): XBaseStr gives "   -5", the minus is blanked to "    5", the blanks become
  // "00005", and the first character turns into "-", giving "-0005". A text of asterisks has
  // neither blanks nor a minus and stays as it is.
  const int64_t len = argc >= 2 ? Int(a[1]) : 10;
  if (len < 1 || len > 64) return sqlite3_result_null(ctx);
  std::string s = XBaseStr(a[0], len, argc >= 3 ? Int(a[2]) : 0);
  const size_t minus = s.find('-');
  if (minus != std::string::npos) s[minus] = ' ';
  for (size_t i = 0; i < s.size() && s[i] == ' '; ++i) s[i] = '0';
  if (minus != std::string::npos) s[0] = '-';
  ResultText(ctx, s);
}


// DELETED() is always false and RECNO() and STRIPF() are always NULL here; they exist so that
// expressions naming them can be compiled by SQLite.
void FnFalse(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, 0); }
void FnNull(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_null(ctx); }

using K = Kind;
// One Kind per argument position: kStr is the number, width, decimals and pad text of STR.
constexpr std::array<Kind, 5> kS{K::String, K::Any, K::Any, K::Any, K::Any};
constexpr std::array<Kind, 5> kN{K::Number, K::Any, K::Any, K::Any, K::Any};
constexpr std::array<Kind, 5> kI{K::Integer, K::Any, K::Any, K::Any, K::Any};
constexpr std::array<Kind, 5> kD{K::Date, K::Any, K::Any, K::Any, K::Any};
constexpr std::array<Kind, 5> kAny{K::Any, K::Any, K::Any, K::Any, K::Any};
constexpr std::array<Kind, 5> kSI{K::String, K::Integer, K::String, K::Any, K::Any};
constexpr std::array<Kind, 5> kNN{K::Number, K::Number, K::Any, K::Any, K::Any};
constexpr std::array<Kind, 5> kII{K::Integer, K::Integer, K::Any, K::Any, K::Any};
constexpr std::array<Kind, 5> kSSI{K::String, K::String, K::Integer, K::Any, K::Any};
constexpr std::array<Kind, 5> kSSS{K::String, K::String, K::String, K::Any, K::Any};
constexpr std::array<Kind, 5> kStr{K::Number, K::Integer, K::Integer, K::String, K::Any};
constexpr std::array<Kind, 5> kStrZero{K::Number, K::Integer, K::Integer, K::Any, K::Any};
constexpr std::array<Kind, 5> kTtoc{K::Date, K::Integer, K::Any, K::Any, K::Any};
constexpr std::array<Kind, 5> kIif{K::Boolean, K::Any, K::Any, K::Any, K::Any};

// Each row gives the name, the least and most arguments, the NULL rule, the kinds and the
// implementation. Rows with the rule None use kAny, since Dispatch checks no kinds for them.
const Def kDefs[] = {
    {"VAL", 1, 1, Nulls::First, kS, FnVal},
    {"ABS", 1, 1, Nulls::First, kN, FnAbs},
    {"FLOOR", 1, 1, Nulls::First, kN, FnWhole<Floor>},
    {"CEIL", 1, 1, Nulls::First, kN, FnWhole<Ceil>},
    {"ROUND", 1, 1, Nulls::First, kN, FnWhole<RoundHalfEven>},
    {"INT", 1, 1, Nulls::First, kN, FnWhole<Trunc>},
    {"SQRT", 1, 1, Nulls::First, kN, FnSqrt},
    {"LOG", 1, 1, Nulls::First, kN, FnLog<Ln>},
    {"LOG10", 1, 1, Nulls::First, kN, FnLog<Log10>},
    {"STR", 1, 4, Nulls::FirstIfOneElseAll, kStr, FnStr},
    {"CHR", 1, 1, Nulls::First, kI, FnChr},
    {"ASC", 1, 1, Nulls::First, kS, FnAsc},
    {"LTRIM", 1, 1, Nulls::First, kS, FnLTrim},
    {"TRIM", 1, 1, Nulls::First, kS, FnTrim},
    {"ALLTRIM", 1, 1, Nulls::First, kS, FnTrim},
    {"LEN", 1, 1, Nulls::First, kS, FnLen},
    {"LOWER", 1, 1, Nulls::First, kS, FnLower},
    {"UPPER", 1, 1, Nulls::First, kS, FnUpper},
    {"PROPER", 1, 1, Nulls::First, kS, FnProper},
    {"ISUPPER", 1, 1, Nulls::First, kS, FnIsUpper},
    {"ISLOWER", 1, 1, Nulls::First, kS, FnIsLower},
    {"ISDIGIT", 1, 1, Nulls::First, kS, FnIsDigit},
    {"ISALPHA", 1, 1, Nulls::First, kS, FnIsAlpha},
    {"LEFT", 2, 2, Nulls::All, kSI, FnLeft},
    {"RIGHT", 2, 2, Nulls::All, kSI, FnRight},
    {"SUBSTR", 2, 2, Nulls::All, kSI, FnSubstr},
    {"PADL", 2, 3, Nulls::All, kSI, FnPad<PadSide::Left>},
    {"PADR", 2, 3, Nulls::All, kSI, FnPad<PadSide::Right>},
    {"PADC", 2, 3, Nulls::All, kSI, FnPad<PadSide::Center>},
    {"AT", 2, 3, Nulls::All, kSSI, FnAt},
    {"IIF", 3, 3, Nulls::First, kIif, FnIif},
    {"MIN", 2, 2, Nulls::All, kNN, FnMin},
    {"MAX", 2, 2, Nulls::All, kNN, FnMax},
    {"MOD", 2, 2, Nulls::All, kII, FnMod},
    {"REPLICATE", 2, 2, Nulls::All, kSI, FnReplicate},
    {"SPACE", 1, 1, Nulls::First, kI, FnSpace},
    {"DTOC", 1, 2, Nulls::None, kAny, FnDtoc},
    {"CTOD", 1, 1, Nulls::None, kAny, FnCtod},
    {"DTOS", 1, 1, Nulls::None, kAny, FnDtos},
    {"TTOC", 1, 2, Nulls::First, kTtoc, FnTtoc},
    {"TTOD", 1, 1, Nulls::First, kD, FnTtod},
    {"EMPTY", 1, 1, Nulls::None, kAny, FnEmpty},
    {"STRTRAN", 2, 5, Nulls::All, kSSS, FnStrtran},
    {"CHRTRAN", 3, 3, Nulls::All, kSSS, FnChrtran},
    {"RTRIM", 1, 1, Nulls::First, kS, FnRTrim},
    {"YEAR", 1, 1, Nulls::None, kAny, FnDatePart<DatePart::Year>},
    {"MONTH", 1, 1, Nulls::None, kAny, FnDatePart<DatePart::Month>},
    {"DAY", 1, 1, Nulls::None, kAny, FnDatePart<DatePart::Day>},
    {"DOW", 1, 1, Nulls::None, kAny, FnDatePart<DatePart::Dow>},
    {"CDOW", 1, 1, Nulls::None, kAny, FnCdow},
    {"CMONTH", 1, 1, Nulls::None, kAny, FnCmonth},
    {"DATE", 0, 0, Nulls::None, kAny, FnDate},
    {"STOD", 1, 1, Nulls::None, kAny, FnStod},
    {"STR_XBASE", 2, 3, Nulls::All, kStrZero, FnStrXBase},
    {"STRZERO", 1, 3, Nulls::FirstIfOneElseAll, kStrZero, FnStrZero},
    {"DELETED", 0, 0, Nulls::All, kAny, FnFalse},
    {"RECNO", 0, 0, Nulls::All, kAny, FnNull},
    {"STRIPF", 0, 0, Nulls::All, kAny, FnNull},
};

}  // namespace

// Names and argument ranges in the order of kDefs.
std::vector<TDBFFunctions::Signature> TDBFFunctions::List() {
  std::vector<Signature> out;
  for (const Def& d : kDefs) out.push_back({d.name, d.minArgs, d.maxArgs});
  return out;
}

// Each row is registered once for every argument count in its range: STRTRAN with 2..5 arguments
// is registered four times. The user data points at a static row, so no destructor is passed;
// const_cast only meets the void* parameter. A failure throws DatabaseError with SQLite's code,
// and the registrations made before it stay in place.
void TDBFFunctionManager::RegisterFunctions(sqlite3* db) {
  for (const Def& d : kDefs)
    for (int n = d.minArgs; n <= d.maxArgs; ++n) {
      // DATE() reads the clock: SQLite must call it anew, never fold it into a constant.
      const int flags = SQLITE_UTF8 | SQLITE_INNOCUOUS | (d.impl == FnDate ? 0 : SQLITE_DETERMINISTIC);
      int rc = sqlite3_create_function_v2(db, d.name, n, flags,
                                          const_cast<Def*>(&d), Dispatch, nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK)
        throw DatabaseError(std::string("Cannot register the function ") + d.name + ": " + sqlite3_errmsg(db),
                            static_cast<unsigned>(rc));
    }
}

}  // namespace veltrastor
