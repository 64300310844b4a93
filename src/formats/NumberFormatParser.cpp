/*
 * Recognises how number text is written (decimal comma, boolean words, hexadecimal, dollar
 * amounts, NumberInt/NumberLong wrappers or plain) and turns it into number text.
 * DetectNumberFormat and RewriteNumber work one value at a time, and the rewrite follows the
 * user's decimal separator except in "DB" and "SQL" modes. DetectColumnNumberFormat samples a
 * whole column: it first settles whether it is hexadecimal, then feeds every sample through
 * ToSqlNumber. In ToSqlNumber, a shared TNumberColumn is fixed by the first value that settles it,
 * and later values that do not fit are reported as a mixed column.
 */
#include "formats/NumberFormatParser.h"

#include <charconv>
#include <cstdint>

#include "formats/ValueConvertError.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// Compacts the string in place; for example, "1,234,5" with ',' becomes "12345".
void EraseChar(std::string& s, char c) {
  size_t w = 0;
  for (char x : s)
    if (x != c) s[w++] = x;
  s.resize(w);
}

void ReplaceChar(std::string& s, char from, char to) {
  for (char& c : s)
    if (c == from) c = to;
}

// A trailing "-" becomes a leading one ("12.5-" -> "-12.5"): the text before the first "-".
void MoveTrailingMinus(std::string& s) {
  if (s.empty() || s.back() != '-') return;
  size_t first = s.find('-');
  s.resize(first);
  s.insert(s.begin(), '-');
}

// Strips one enclosing pair and turns each doubled quote inside into one: 'it''s' becomes it's.
// Text without both enclosing quotes stays as it is.
void Unquote(std::string& s, char quote) {
  if (s.size() < 2 || s.front() != quote || s.back() != quote) return;
  size_t w = 0;
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    s[w++] = s[i];
    if (s[i] == quote && i + 2 < s.size() && s[i + 1] == quote) ++i;
  }
  s.resize(w);
}

void TrimInPlace(std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  // Assigns only when something was actually trimmed.
  if (b > 0 || e < s.size()) s = s.substr(b, e - b);
}

// Expects lower-case, trimmed text. *isTrue is written only when a word matches.
bool IsBooleanWord(std::string_view lowerTrimmed, bool* isTrue) {
  static constexpr std::string_view kTrue[] = {"true", "y", "yes", "\xE6\x98\xAF"};   // 是
  static constexpr std::string_view kFalse[] = {"false", "n", "no", "\xE5\x90\xA6"};  // 否
  for (auto w : kTrue)
    if (lowerTrimmed == w) return *isTrue = true, true;
  for (auto w : kFalse)
    if (lowerTrimmed == w) return *isTrue = false, true;
  return false;
}

}  // namespace

// Returns the enumerator's own spelling, which the mixed-column message quotes.
const char* NumberFormatName(TNumberFormat format) {
  switch (format) {
    case TNumberFormat::nfUndefined: return "nfUndefined";
    case TNumberFormat::nfNethedland: return "nfNethedland";
    case TNumberFormat::nfBoolean: return "nfBoolean";
    case TNumberFormat::nfHex: return "nfHex";
    case TNumberFormat::nfDollar: return "nfDollar";
    case TNumberFormat::nfNumberInt: return "nfNumberInt";
    case TNumberFormat::nfNumberLong: return "nfNumberLong";
    case TNumberFormat::nfNormal: return "nfNormal";
  }
  return "nfUndefined";
}

TNumberFormatParser::TNumberFormatParser(const RegionalSettings& rs) : decimalSeparator_(rs.decimalSeparator) {}

// The order of the checks matters: the decimal-comma tests run first, so "12,5" never reaches the
// later checks. Anything unmatched ends as nfNormal.
TNumberFormat TNumberFormatParser::DetectNumberFormat(std::string_view value) const {
  // 1. Decimal comma.
  if (!value.empty() && value.back() == '-') {
    // A trailing minus is the decimal-comma world's sign, unless the body is plainly written
    // with a decimal point and no comma ("1234.56-").
    std::string_view body = value.substr(0, value.size() - 1);
    bool pointOnly = body.find('.') != std::string_view::npos && body.find(',') == std::string_view::npos;
    // For example, "1.234,56-" gives nfNethedland, while "1234.56-" gives nfNormal.
    return pointOnly ? TNumberFormat::nfNormal : TNumberFormat::nfNethedland;
  }
  size_t comma = value.find(',');
  if (comma != std::string_view::npos) {
    std::string_view after = value.substr(comma + 1);
    std::string_view before = value.substr(0, comma);
    if (!after.empty()) {
      bool pass;
      if (after.find('.') != std::string_view::npos)
        pass = false;  // a point after the comma: the comma groups thousands ("12,345.67")
      else if (after.size() == 3)
        pass = before == "0" || decimalSeparator_ == ',';
      else
        pass = after.find(',') == std::string_view::npos;
      if (pass) return TNumberFormat::nfNethedland;
    }
  }
  // 2. Boolean words.
  bool isTrue;
  if (IsBooleanWord(LowerCase(TrimView(value)), &isTrue)) return TNumberFormat::nfBoolean;
  // 3. Hexadecimal: digits and upper-case A-F with at least one letter.
  if (!value.empty()) {
    bool allHex = true, letter = false;
    // Only upper-case A-F counts, and the text is not trimmed. "1F4" is hexadecimal, but "ff" and
    // " 1F" are not.
    for (char c : value) {
      if (c >= 'A' && c <= 'F')
        letter = true;
      else if (!IsDigit(c)) {
        allHex = false;
        break;
      }
    }
    if (allHex && letter) return TNumberFormat::nfHex;
  }
  std::string_view t = TrimView(value);
  if (StartsWith(t, "$") || StartsWith(t, "US$")) return TNumberFormat::nfDollar;
  if (StartsWith(t, "NumberInt")) return TNumberFormat::nfNumberInt;
  if (StartsWith(t, "NumberLong")) return TNumberFormat::nfNumberLong;
  return TNumberFormat::nfNormal;
}

std::string TNumberFormatParser::RewriteNumber(std::string_view value, TNumberFormat format,
                                               std::string_view mode) const {
  std::string out;
  RewriteNumberTo(out, value, format, mode);
  return out;
}

void TNumberFormatParser::RewriteNumberTo(std::string& out, std::string_view value, TNumberFormat format,
                                          std::string_view mode) const {
  // Number text for the database (typed parameter or SQL literal) always uses ".";
  // only the display form follows the user's settings.
  const bool regional = mode != "DB" && mode != "SQL";
  out.assign(value);
  switch (format) {
    case TNumberFormat::nfNethedland:
      // The display of a decimal-comma value to a decimal-comma user keeps the value's own text.
      // It still gets the quote and blank stripping at the end.
      if (regional && decimalSeparator_ == ',') break;
      // For example, "1.234,5-" becomes "-1.234,5", then "-1234,5", then "-1234.5".
      MoveTrailingMinus(out);
      EraseChar(out, '.');
      ReplaceChar(out, ',', '.');
      break;
    case TNumberFormat::nfBoolean: {
      bool isTrue = false;
      IsBooleanWord(LowerCase(TrimView(value)), &isTrue);
      // A value that is not a boolean word leaves isTrue false and so becomes "0".
      out.assign(isTrue ? "1" : "0");
      break;
    }
    case TNumberFormat::nfHex: {
      std::string_view t = TrimView(value);
      // Sixteen hex digits is the most a uint64_t holds, so n cannot wrap. Lower-case letters are
      // accepted here even though detection needs upper case.
      if (t.empty() || t.size() > 16)
        throw ValueConvertError("'" + std::string(value) + "' is not a valid hexadecimal integer of up to 64 bits");
      uint64_t n = 0;
      for (char c : t) {
        int d;
        if (IsDigit(c)) d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else throw ValueConvertError("'" + std::string(value) + "' is not a valid hexadecimal integer");
        n = n * 16 + static_cast<uint64_t>(d);
      }
      // For example, "1F4" gives 1*256 + 15*16 + 4 = 500.
      out = std::to_string(n);
      break;
    }
    case TNumberFormat::nfDollar: {
      size_t p = out.find('$');
      // Everything up to and including the first "$" goes, so "US$1,250" becomes "1,250". Without
      // a "$", nothing is erased.
      out.erase(0, p == std::string::npos ? 0 : p + 1);
      // The amount's grouping commas go too: "1,250" is no number in SQL or a parameter.
      if (!regional) EraseChar(out, ',');
      break;
    }
    case TNumberFormat::nfNumberInt:
    case TNumberFormat::nfNumberLong: {
      std::string_view wrapper = format == TNumberFormat::nfNumberInt ? "NumberInt(" : "NumberLong(";
      size_t p = out.find(wrapper);
      // "NumberInt( 42 )" becomes " 42 )", then "42 )", then "42 " after the ")" is popped. The
      // final trim then gives "42".
      out.erase(0, p == std::string::npos ? 0 : p + wrapper.size());
      TrimInPlace(out);
      if (!out.empty() && out.back() == ')') out.pop_back();
      break;
    }
    case TNumberFormat::nfNormal:
    case TNumberFormat::nfUndefined:
      if (regional && decimalSeparator_ == ',') {
        ReplaceChar(out, '.', ',');
      } else {
        EraseChar(out, ',');
        // Commas are taken as grouping, so "1,234.5-" becomes "1234.5-" and then "-1234.5".
        MoveTrailingMinus(out);
      }
      break;
  }
  // Any other regional separator replaces the point. A blank, ',', '.' or NUL never does.
  if (regional && decimalSeparator_ != ' ' && decimalSeparator_ != ',' && decimalSeparator_ != '.' &&
      decimalSeparator_ != '\0')
    ReplaceChar(out, '.', decimalSeparator_);
  // Unquoting runs after the rewrite, single quotes first, so in "'\"5\"'" both pairs go.
  Unquote(out, '\'');
  Unquote(out, '"');
  TrimInPlace(out);
}

namespace {

// The value without blanks and one pair of enclosing single or double quotes.
std::string_view Unquoted(std::string_view t) {
  // The single-quote pair is tried before the double one: `'"5"'` becomes `5`, but `"'5'"` only
  // becomes `'5'`.
  t = TrimView(t);
  for (char q : {'\'', '"'})
    if (t.size() >= 2 && t.front() == q && t.back() == q) t = TrimView(t.substr(1, t.size() - 2));
  return t;
}

// 1 for a true word, 0 for a false word, -1 for anything else.
int BooleanWordOf(std::string_view t) {
  // Unlike IsBooleanWord, the comparison ignores case, so "YES" counts.
  static constexpr std::string_view kTrue[] = {"true", "y", "yes", "\xE6\x98\xAF"};   // 是
  static constexpr std::string_view kFalse[] = {"false", "n", "no", "\xE5\x90\xA6"};  // 否
  for (auto w : kTrue)
    if (SameText(t, w)) return 1;
  for (auto w : kFalse)
    if (SameText(t, w)) return 0;
  return -1;
}

// The number inside NumberInt(...)/NumberLong(...) and after a "$" or "US$".
std::string_view NumberBody(std::string_view t) {
  // A wrapper is checked before any dollar sign, and its contents are not stripped of "$". "US$"
  // is tested before "$" so that its "US" goes too.
  for (std::string_view w : {std::string_view("NumberInt("), std::string_view("NumberLong(")}) {
    if (StartsWith(t, w)) {
      t = TrimView(t.substr(w.size()));
      if (!t.empty() && t.back() == ')') t.remove_suffix(1);
      return TrimView(t);
    }
  }
  if (StartsWith(t, "US$"))
    t.remove_prefix(3);
  else if (StartsWith(t, "$"))
    t.remove_prefix(1);
  return TrimView(t);
}

bool HasSeparator(std::string_view s) {
  return s.find('.') != std::string_view::npos || s.find(',') != std::string_view::npos;
}

// `s` as a decimal number whose fraction follows `point` and whose whole part may be grouped
// by `group` in threes ("1,234,567"; a group never starts the number with 0); a leading or
// trailing sign and an exponent are allowed. The SQL literal (".", no grouping) goes to `out`.
bool ReadDecimal(std::string_view s, char point, char group, std::string& out) {
  // `out` is rewritten even when reading fails, so callers must re-read with the chosen convention
  // to get its literal.
  out.clear();
  size_t i = 0, n = s.size();
  bool negative = false, sign = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    sign = true;
    ++i;
  }
  // A trailing minus counts only without a leading sign and when more than the sign is present, so
  // "-" alone fails on its digit count.
  if (!sign && n > 1 && s[n - 1] == '-') {
    negative = true;
    --n;
  }
  if (negative) out += '-';
  const size_t intStart = i;
  while (i < n && IsDigit(s[i])) ++i;
  size_t digits = i - intStart;
  out.append(s.data() + intStart, digits);
  if (i < n && s[i] == group) {
    // The first group needs 1 to 3 digits and no leading 0, so "1,234" passes but "01,234" and
    // "1234,567" fail.
    if (digits == 0 || digits > 3 || s[intStart] == '0') return false;
    while (i < n && s[i] == group) {
      size_t k = i + 1;
      while (k < n && IsDigit(s[k])) ++k;
      // Every later group must have exactly three digits: "1,23" fails, while "1,234,567.5" gives
      // "1234567.5".
      if (k - i - 1 != 3) return false;
      out.append(s.data() + i + 1, 3);
      digits += 3;
      i = k;
    }
  }
  if (i < n && s[i] == point) {
    out += '.';
    for (++i; i < n && IsDigit(s[i]); ++i, ++digits) out += s[i];
  }
  // The digit count covers the whole part and the fraction, so ".5" and "5." both read, but "."
  // does not.
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    out += 'E';
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) out += s[i++];
    size_t exp = 0;
    for (; i < n && IsDigit(s[i]); ++i, ++exp) out += s[i];
    // An exponent needs at least one digit ("1e" fails). The final check requires that the whole
    // text was used.
    if (exp == 0) return false;
  }
  return i == n;
}

// Hexadecimal digits only (either case); `upper` tells whether an upper-case letter A-F is
// among them, which is what marks a value as hexadecimal rather than a typing slip.
bool IsHexText(std::string_view s, bool* upper) {
  *upper = false;
  if (s.empty()) return false;
  for (char c : s) {
    if (c >= 'A' && c <= 'F')
      *upper = true;
    else if (!IsDigit(c) && !(c >= 'a' && c <= 'f'))
      return false;
  }
  return true;
}

// Hexadecimal text of up to 64 bits as a decimal number.
bool ReadHex(std::string_view s, std::string& out) {
  // At most 16 digits, so the value fits in 64 bits. The buffer below holds the 20 decimal digits
  // of the largest one.
  if (s.empty() || s.size() > 16) return false;
  uint64_t n = 0;
  for (char c : s) {
    int d;
    if (IsDigit(c)) d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    n = n * 16 + static_cast<uint64_t>(d);
  }
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  out.assign(buf, end);
  return true;
}

// Fixes the column's format and keeps the value that decided it, which the mixed-column message
// quotes.
void Decide(TNumberColumn& column, TNumberFormat format, std::string_view value) {
  column.format = format;
  column.decimal = format != TNumberFormat::nfHex;
  column.decidedBy.assign(value);
}

bool IsNullWord(std::string_view t) {
  return t.empty() || t == "-" || t == "--" || SameText(t, "null") || SameText(t, "n/a") || SameText(t, "na") ||
         SameText(t, "nan");
}

}  // namespace

const char* NumberFormatDescription(TNumberFormat format) {
  switch (format) {
    case TNumberFormat::nfNethedland: return "decimal comma, \".\" groups thousands";
    case TNumberFormat::nfBoolean: return "boolean words";
    case TNumberFormat::nfHex: return "hexadecimal";
    case TNumberFormat::nfDollar: return "dollar amounts";
    case TNumberFormat::nfNumberInt: return "NumberInt(...)";
    case TNumberFormat::nfNumberLong: return "NumberLong(...)";
    case TNumberFormat::nfNormal: return "decimal point, \",\" groups thousands";
    case TNumberFormat::nfUndefined: break;
  }
  return "not yet known";
}

// Boolean words become "1" or "0" whatever the column is.
TNumberFit TNumberFormatParser::ToSqlNumber(std::string& out, std::string_view value, TNumberColumn& column) const {
  const std::string_view t = Unquoted(value);
  if (int b = BooleanWordOf(t); b >= 0) {
    out.assign(b ? "1" : "0");
    return TNumberFit::Ok;
  }
  const std::string_view body = NumberBody(t);
  if (body.empty()) return TNumberFit::NotANumber;
  // The common case: plain number text that reads the same under either convention.
  if (column.format != TNumberFormat::nfHex && IsSqlNumberLiteral(body) &&
      (column.format == TNumberFormat::nfNormal || body.find('.') == std::string_view::npos)) {
    out.assign(body);
    column.decimal = true;
    return TNumberFit::Ok;
  }
  bool upper = false;
  const bool hexLike = IsHexText(body, &upper) && upper;
  if (column.format == TNumberFormat::nfHex) {
    // In a hexadecimal column "123" is read as hex, giving 291. A value that reads only as a
    // decimal number fits another format.
    if (IsHexText(body, &upper) && ReadHex(body, out)) return TNumberFit::Ok;
    const bool decimal = ReadDecimal(body, '.', ',', out) || ReadDecimal(body, ',', '.', out);
    return decimal ? TNumberFit::OtherFormat : TNumberFit::NotANumber;
  }
  const bool pointOk = ReadDecimal(body, '.', ',', out);
  // This second reading overwrites `out`, so the chosen convention is re-read further down.
  const bool commaOk = ReadDecimal(body, ',', '.', out);
  // Until the column is known to be decimal, a value that reads only as hexadecimal makes the
  // whole column hexadecimal. Once decimal is set, such values get OtherFormat at the next check.
  if (!column.decimal && column.format == TNumberFormat::nfUndefined) {
    if (!pointOk && !commaOk) {
      // Only hexadecimal: the first such value makes the column hexadecimal.
      if (hexLike && ReadHex(body, out)) {
        Decide(column, TNumberFormat::nfHex, value);
        return TNumberFit::Ok;
      }
      return TNumberFit::NotANumber;
    }
    column.decimal = true;
  }
  if (!pointOk && !commaOk) return hexLike ? TNumberFit::OtherFormat : TNumberFit::NotANumber;
  TNumberFormat use = column.format;
  if (use == TNumberFormat::nfUndefined) {
    // The fast path has already taken plain literals, so this catches values like "42-". That one
    // becomes "-42" without fixing the column's format.
    if (pointOk && commaOk && !HasSeparator(body)) {
      ReadDecimal(body, '.', ',', out);
      return TNumberFit::Ok;
    }
    // "1,234" reads either way: the user's own decimal separator decides.
    if (pointOk && commaOk)
      use = decimalSeparator_ == ',' ? TNumberFormat::nfNethedland : TNumberFormat::nfNormal;
    else
      use = pointOk ? TNumberFormat::nfNormal : TNumberFormat::nfNethedland;
    Decide(column, use, value);
  }
  const bool point = use == TNumberFormat::nfNormal;
  // For example, in an nfNormal column "1,5" fails the point reading and so fits another format.
  if (!(point ? pointOk : commaOk)) return TNumberFit::OtherFormat;
  // Refills `out` with the reading of the decided convention, which the comma reading above
  // overwrote.
  ReadDecimal(body, point ? '.' : ',', point ? ',' : '.', out);
  return TNumberFit::Ok;
}

// Runs two passes. The first decides only whether the column is hexadecimal. The second lets
// ToSqlNumber settle the rest value by value and stops at the first value that fits another
// format.
TColumnNumberFormat TNumberFormatParser::DetectColumnNumberFormat(const std::vector<std::string>& samples,
                                                                 std::string_view columnName) const {
  TColumnNumberFormat result;
  std::string scratch;
  // Hexadecimal only without doubt: every number of the sample is hexadecimal text and one
  // of them can be nothing else.
  bool allHex = true, anyNumber = false, anyDollar = false, allBoolean = true;
  const std::string* hexOnly = nullptr;
  for (const std::string& s : samples) {
    const std::string_view t = Unquoted(s);
    if (IsNullWord(t)) continue;
    if (BooleanWordOf(t) >= 0) continue;
    allBoolean = false;
    const std::string_view body = NumberBody(t);
    anyDollar = anyDollar || StartsWith(t, "$") || StartsWith(t, "US$");
    bool upper = false;
    const bool hex = IsHexText(body, &upper);
    const bool decimal = ReadDecimal(body, '.', ',', scratch) || ReadDecimal(body, ',', '.', scratch);
    // Values that read neither as decimal nor as upper-case hex are ignored while detecting the
    // format.
    if (!decimal && !(hex && upper)) continue;  // no number: refused when it is written
    anyNumber = true;
    if (!hex) allHex = false;
    // For example, with samples "10" and "1F", "1F" can only be hex, so the column becomes nfHex
    // and "10" later reads as 16. Adding "2.5" clears allHex and leaves the column decimal.
    if (hex && upper && !decimal && !hexOnly) hexOnly = &s;
  }
  if (anyNumber && allHex && hexOnly)
    Decide(result.column, TNumberFormat::nfHex, *hexOnly);
  else if (anyNumber)
    result.column.decimal = true;  // in doubt, never hexadecimal
  for (const std::string& s : samples) {
    if (IsNullWord(Unquoted(s))) continue;
    const TNumberFormat before = result.column.format;
    // The column state carries from sample to sample, so the first sample that settles the format
    // decides it for all later ones.
    if (ToSqlNumber(scratch, s, result.column) != TNumberFit::OtherFormat) continue;
    result.mixed = true;
    result.message = "Column \"" + std::string(columnName) + "\" mixes number formats: ";
    // An undecided format here means the column was only known to be decimal and the sample, such
    // as "FF", is hexadecimal.
    if (before == TNumberFormat::nfUndefined)
      result.message += "its numbers are decimal, which \"" + s + "\" is not";
    else
      result.message += "\"" + result.column.decidedBy + "\" makes it " + NumberFormatName(before) + " (" +
                        NumberFormatDescription(before) + "), which \"" + s + "\" does not fit";
    break;
  }
  result.format = result.column.format;
  // A column known only to be decimal is reported as nfNormal, and as nfDollar when any sample
  // carried a dollar sign.
  if (result.format == TNumberFormat::nfUndefined && result.column.decimal) result.format = TNumberFormat::nfNormal;
  if (anyDollar && result.format == TNumberFormat::nfNormal) result.format = TNumberFormat::nfDollar;
  // Text with no number and no boolean word has no number format.
  if (!anyNumber && !allBoolean) result.format = TNumberFormat::nfUndefined;
  // A sample made only of boolean words and null words becomes nfBoolean when at least one word is
  // not null. A sample of nulls alone stays undefined.
  if (allBoolean && !samples.empty() && result.format == TNumberFormat::nfUndefined) {
    for (const std::string& s : samples)
      if (!IsNullWord(Unquoted(s))) result.format = TNumberFormat::nfBoolean;
  }
  return result;
}

// Accepts an optional sign, digits with an optional point fraction, and an optional exponent with
// digits. "1." and ".5" pass, but grouping commas and a trailing minus do not.
bool IsSqlNumberLiteral(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  size_t digits = 0;
  while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
    size_t exp = 0;
    while (i < t.size() && IsDigit(t[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == t.size();
}

}  // namespace veltrastor
