#include "formats/NumberFormatParser.h"

#include "formats/ValueConvertError.h"
#include "platform/Text.h"

namespace veltrastor {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool StartsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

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
  if (b > 0 || e < s.size()) s = s.substr(b, e - b);
}

bool IsBooleanWord(std::string_view lowerTrimmed, bool* isTrue) {
  static constexpr std::string_view kTrue[] = {"true", "y", "yes", "\xE6\x98\xAF"};   // 是
  static constexpr std::string_view kFalse[] = {"false", "n", "no", "\xE5\x90\xA6"};  // 否
  for (auto w : kTrue)
    if (lowerTrimmed == w) return *isTrue = true, true;
  for (auto w : kFalse)
    if (lowerTrimmed == w) return *isTrue = false, true;
  return false;
}

bool IsPlainInteger(std::string_view s) {
  s = TrimView(s);
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (s.empty()) return false;
  for (char c : s)
    if (!IsDigit(c)) return false;
  return true;
}

}  // namespace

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

TNumberFormat TNumberFormatParser::DetectNumberFormat(std::string_view value) const {
  // 1. Decimal comma.
  if (!value.empty() && value.back() == '-') {
    // A trailing minus is the decimal-comma world's sign, unless the body is plainly written
    // with a decimal point and no comma ("1234.56-").
    std::string_view body = value.substr(0, value.size() - 1);
    bool pointOnly = body.find('.') != std::string_view::npos && body.find(',') == std::string_view::npos;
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
      if (regional && decimalSeparator_ == ',') break;
      MoveTrailingMinus(out);
      EraseChar(out, '.');
      ReplaceChar(out, ',', '.');
      break;
    case TNumberFormat::nfBoolean: {
      bool isTrue = false;
      IsBooleanWord(LowerCase(TrimView(value)), &isTrue);
      out.assign(isTrue ? "1" : "0");
      break;
    }
    case TNumberFormat::nfHex: {
      std::string_view t = TrimView(value);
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
      out = std::to_string(n);
      break;
    }
    case TNumberFormat::nfDollar: {
      size_t p = out.find('$');
      out.erase(0, p == std::string::npos ? 0 : p + 1);
      // The amount's grouping commas go too: "1,250" is no number in SQL or a parameter.
      if (!regional) EraseChar(out, ',');
      break;
    }
    case TNumberFormat::nfNumberInt:
    case TNumberFormat::nfNumberLong: {
      std::string_view wrapper = format == TNumberFormat::nfNumberInt ? "NumberInt(" : "NumberLong(";
      size_t p = out.find(wrapper);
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
        MoveTrailingMinus(out);
      }
      break;
  }
  if (regional && decimalSeparator_ != ' ' && decimalSeparator_ != ',' && decimalSeparator_ != '.' &&
      decimalSeparator_ != '\0')
    ReplaceChar(out, '.', decimalSeparator_);
  Unquote(out, '\'');
  Unquote(out, '"');
  TrimInPlace(out);
}

TColumnNumberFormat TNumberFormatParser::DetectColumnNumberFormat(const std::vector<std::string>& samples,
                                                                 std::string_view columnName) const {
  TColumnNumberFormat result;
  // Plain integers read the same under every format but hexadecimal and boolean, so they
  // decide only when nothing else does.
  const std::string* decider = nullptr;
  for (const std::string& s : samples) {
    if (TrimView(s).empty()) continue;
    if (!IsPlainInteger(s)) {
      decider = &s;
      break;
    }
    if (decider == nullptr) decider = &s;
  }
  if (decider == nullptr) return result;
  result.format = DetectNumberFormat(*decider);
  std::string underColumn, underOwn;
  for (const std::string& s : samples) {
    if (TrimView(s).empty()) continue;
    TNumberFormat own = DetectNumberFormat(s);
    if (own == result.format) continue;
    try {
      RewriteNumberTo(underColumn, s, result.format, "DB");
    } catch (const ValueConvertError&) {
      underColumn = "(not convertible)";
    }
    try {
      RewriteNumberTo(underOwn, s, own, "DB");
    } catch (const ValueConvertError&) {
      underOwn = "(not convertible)";
    }
    if (underColumn != underOwn) {
      result.mixed = true;
      result.message = "Column \"" + std::string(columnName) + "\" mixes number formats: \"" + *decider +
                       "\" is " + NumberFormatName(result.format) + " but \"" + s + "\" is " +
                       NumberFormatName(own) + " (it would be written " + underColumn + " instead of " +
                       underOwn + ")";
      return result;
    }
  }
  return result;
}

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
