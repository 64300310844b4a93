/*
 * Turns doubles, scaled currency integers and date-times into text, and parses decimal text back,
 * using only the separators, names and formats of the RegionalSettings passed in. Float output
 * comes from std::to_chars, whose digits do not depend on any locale, and is then laid out here:
 * SignificantDigits gives rounded digits and an exponent, and FloatToStrPrec places them in plain
 * or exponent form. FormatDateTime hands the format to FormatInto, which walks it code by code and
 * recurses into the regional formats for c, t, tt, ddddd and dddddd. Nothing is kept between
 * calls.
 */
#include "platform/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/Text.h"

namespace veltrastor {

namespace {

// Significant digits of |value| rounded to `precision` digits, without trailing zeros, and the
// decimal exponent of the first digit. `value` must be finite and not zero.
void SignificantDigits(double value, int precision, std::string& digits, int& exponent) {
  char buf[64];
  // Scientific form with precision-1 decimals gives exactly `precision` significant digits before
  // the 'e'. Rounding that carries (9.99 at two digits gives 1.0e+01) is already in the exponent.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific,
                         precision - 1);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  // Scientific output always holds an 'e'. The '.' is dropped and trailing zeros are trimmed:
  // 0.00012345 at 15 digits, 1.23450000000000e-04, gives digits 12345 and exponent -4.
  size_t e = s.find('e');
  digits.clear();
  for (size_t i = 0; i < e; ++i)
    if (s[i] != '.') digits += s[i];
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // from_chars rejects a leading '+', so it is skipped; a '-' is parsed as part of the exponent.
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), exponent);
}

std::string NonFinite(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

}  // namespace

std::string FloatToStrPrec(double value, int precision, const RegionalSettings& rs) {
  if (!std::isfinite(value)) return NonFinite(value);
  // SignificantDigits needs a non-zero value; -0 also lands here and gives 0.
  if (value == 0) return "0";
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;
  std::string digits;
  int exp = 0;
  SignificantDigits(value, precision, digits, exp);
  std::string out;
  if (value < 0) out += '-';
  // Exponent form is used when the integer part needs more than `precision` digits or the exponent
  // is below -5: 1e20 gives 1E20 and 1.5e-6 gives 1.5E-6, while 1.5e-5 (exponent -5) stays plain.
  if (exp >= precision || exp < -5) {
    out += digits[0];
    if (digits.size() > 1) {
      out += rs.decimalSeparator;
      out.append(digits, 1);
    }
    out += 'E';
    out += std::to_string(exp);
    return out;
  }
  // Below one: exponent -4 and digits 12345 give 0, the separator, three zeros and 12345.
  if (exp < 0) {
    out += '0';
    out += rs.decimalSeparator;
    out.append(static_cast<size_t>(-exp - 1), '0');
    out += digits;
    return out;
  }
  // The first exp+1 digits form the integer part: 123.5 (digits 1235, exponent 2) splits as 123
  // and 5; 1200 (digits 12, exponent 3) becomes 12 padded with two zeros.
  size_t intDigits = static_cast<size_t>(exp) + 1;
  if (digits.size() <= intDigits) {
    out += digits;
    out.append(intDigits - digits.size(), '0');
  } else {
    out.append(digits, 0, intDigits);
    out += rs.decimalSeparator;
    out.append(digits, intDigits);
  }
  return out;
}

std::string FloatToStr(double value, const RegionalSettings& rs) {
  return FloatToStrPrec(value, 15, rs);
}

std::string FloatToStrFixed(double value, int decimals, const RegionalSettings& rs) {
  if (!std::isfinite(value)) return NonFinite(value);
  if (decimals < 0) decimals = 0;
  // With at most 18 decimals, even the largest double in fixed form fits the 400-byte buffer.
  if (decimals > 18) decimals = 18;
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  std::string out(buf, r.ptr);
  // A negative value that rounds to all zeros, such as -0.001 at two decimals, loses its sign.
  if (out.size() > 1 && out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos)
    out.erase(0, 1);  // no "-0.00"
  if (size_t dot = out.find('.'); dot != std::string::npos) out[dot] = rs.decimalSeparator;
  return out;
}

std::string CurrToStr(int64_t scaled, const RegionalSettings& rs) {
  bool neg = scaled < 0;
  // The negation is done in unsigned arithmetic so that INT64_MIN also gets its magnitude.
  uint64_t mag = neg ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  // Four implied decimals: 125000 gives whole 12 and fraction 5000, printed as 12.5 once trailing
  // zeros go; -1 gives -0.0001; 30000 gives 3 with no separator.
  uint64_t whole = mag / 10000, frac = mag % 10000;
  std::string out;
  if (neg) out += '-';
  out += std::to_string(whole);
  if (frac) {
    char f[5];
    std::snprintf(f, sizeof f, "%04u", static_cast<unsigned>(frac));
    std::string fs(f);
    while (!fs.empty() && fs.back() == '0') fs.pop_back();
    out += rs.decimalSeparator;
    out += fs;
  }
  return out;
}

std::optional<double> TryStrToFloat(std::string_view s, const RegionalSettings& rs) {
  s = TrimView(s);
  // The 400-character cap keeps the copy within buf.
  if (s.empty() || s.size() > 400) return std::nullopt;
  char buf[401];
  size_t n = 0;
  for (char c : s) {
    // Both the regional separator and '.' become '.', the only point from_chars knows. Any other
    // character rejects the text: thousand separators, inner blanks and letters other than e/E, so
    // inf and nan never parse.
    if (c == rs.decimalSeparator || c == '.')
      c = '.';
    else if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E'))
      return std::nullopt;
    buf[n++] = c;
  }
  const char* b = buf;
  const char* e = buf + n;
  bool neg = false;
  // The sign is taken off by hand because from_chars rejects '+'. A second sign straight after it
  // is refused, so --1 fails.
  if (*b == '+' || *b == '-') {
    neg = *b == '-';
    ++b;
  }
  if (b == e || *b == '+' || *b == '-') return std::nullopt;
  double v = 0;
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  // The whole text must be consumed. A value out of double's range makes from_chars report an
  // error, which also gives nullopt.
  if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
  return neg ? -v : v;
}

namespace {

char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool MatchAt(std::string_view f, size_t i, std::string_view word) {
  return f.size() - i >= word.size() && SameText(f.substr(i, word.size()), word);
}

// Whether an AM/PM specifier follows position `i` (before the next hour specifier).
bool AmPmFollows(std::string_view f, size_t i) {
  // Quoted literals are skipped whole, and an unclosed quote means no AM/PM. Meeting another hour
  // code first means any later AM/PM belongs to that one.
  while (i < f.size()) {
    char c = f[i];
    if (c == '"' || c == '\'') {
      size_t close = f.find(c, i + 1);
      if (close == std::string_view::npos) return false;
      i = close + 1;
      continue;
    }
    char u = Up(c);
    if (u == 'H') return false;
    if (u == 'A' && (MatchAt(f, i, "am/pm") || MatchAt(f, i, "a/p") || MatchAt(f, i, "ampm")))
      return true;
    ++i;
  }
  return false;
}

void Pad2(std::string& out, int v) {
  if (v < 10) out += '0';
  out += std::to_string(v);
}

void FormatInto(std::string& out, std::string_view f, const DateTime& v,
                const RegionalSettings& rs, int depth) {
  int y, mo, d, h, n, s, z;
  DecodeDate(v, y, mo, d);
  DecodeTime(v, h, n, s, z);
  // Literals, separators and plain characters leave previous unchanged, so in h:mm and hh':'mm the
  // mm still follows an hour and means minutes.
  char previous = 0;  // last date/time letter, for the minutes rule of "m"
  size_t i = 0;
  while (i < f.size()) {
    char c = f[i];
    char u = Up(c);
    auto count = [&](char letter) {
      size_t k = i;
      while (k < f.size() && Up(f[k]) == letter) ++k;
      return k - i;
    };
    switch (u) {
      case '"':
      case '\'': {
        size_t close = f.find(c, i + 1);
        if (close == std::string_view::npos) close = f.size();
        out.append(f.substr(i + 1, close - i - 1));
        i = close + 1;
        continue;
      }
      case '/': out += rs.dateSeparator; ++i; continue;
      case ':': out += rs.timeSeparator; ++i; continue;
      case 'Y': {
        size_t k = count('Y');
        // One or two y give the last two digits (2024 gives 24). Three or more give the full year
        // padded to four digits.
        if (k <= 2) Pad2(out, y % 100);
        else {
          std::string ys = std::to_string(y);
          if (ys.size() < 4) out.append(4 - ys.size(), '0');
          out += ys;
        }
        i += k;
        previous = 'Y';
        continue;
      }
      case 'M': {
        size_t k = count('M');
        // m or mm right after an hour code means minutes; mmm and mmmm stay month names even
        // there.
        if ((previous == 'H') && k <= 2) {
          if (k == 1) out += std::to_string(n); else Pad2(out, n);
        } else if (k == 1) out += std::to_string(mo);
        else if (k == 2) Pad2(out, mo);
        else if (k == 3) out += rs.shortMonthNames[static_cast<size_t>(mo - 1)];
        else out += rs.longMonthNames[static_cast<size_t>(mo - 1)];
        i += k;
        previous = 'M';
        continue;
      }
      case 'D': {
        size_t k = count('D');
        // The day-name arrays start at Sunday, so DayOfWeek's result, which must be 1 to 7,
        // becomes an index by subtracting one.
        int dow = DayOfWeek(v) - 1;
        if (k == 1) out += std::to_string(d);
        else if (k == 2) Pad2(out, d);
        else if (k == 3) out += rs.shortDayNames[static_cast<size_t>(dow)];
        else if (k == 4) out += rs.longDayNames[static_cast<size_t>(dow)];
        else if (depth < 2) FormatInto(out, k == 5 ? rs.shortDateFormat : rs.longDateFormat, v, rs, depth + 1);
        i += k;
        previous = 'D';
        continue;
      }
      case 'H': {
        size_t k = count('H');
        int hh = h;
        // A 12-hour clock is used only when an AM/PM code follows before the next hour code: hour
        // 0 gives 12 and 13 gives 1.
        if (AmPmFollows(f, i + k)) {
          hh = h % 12;
          if (hh == 0) hh = 12;
        }
        if (k == 1) out += std::to_string(hh); else Pad2(out, hh);
        i += k;
        previous = 'H';
        continue;
      }
      case 'N': {
        size_t k = count('N');
        if (k == 1) out += std::to_string(n); else Pad2(out, n);
        i += k;
        previous = 'N';
        continue;
      }
      case 'S': {
        size_t k = count('S');
        if (k == 1) out += std::to_string(s); else Pad2(out, s);
        i += k;
        previous = 'S';
        continue;
      }
      case 'Z': {
        size_t k = count('Z');
        if (k == 1) out += std::to_string(z);
        else {
          char b[4];
          std::snprintf(b, sizeof b, "%03d", z);
          out += b;
        }
        i += k;
        previous = 'Z';
        continue;
      }
      case 'T': {
        size_t k = count('T');
        if (depth < 2) FormatInto(out, k == 1 ? rs.shortTimeFormat : rs.longTimeFormat, v, rs, depth + 1);
        i += k;
        previous = 'T';
        continue;
      }
      case 'C': {
        if (depth < 2) {
          FormatInto(out, rs.shortDateFormat, v, rs, depth + 1);
          // c always gives the short date and adds the long time only when v.ms is non-zero.
          if (v.ms != 0) {
            out += ' ';
            FormatInto(out, rs.longTimeFormat, v, rs, depth + 1);
          }
        }
        ++i;
        previous = 'C';
        continue;
      }
      case 'A': {
        bool pm = h >= 12;
        // ampm uses the regional designators. am/pm and a/p copy the matching half from the format
        // itself, keeping its case: at 15:00, AM/PM gives PM and a/p gives p.
        if (MatchAt(f, i, "ampm")) {
          out += pm ? rs.timePMString : rs.timeAMString;
          i += 4;
        } else if (MatchAt(f, i, "am/pm")) {
          std::string t(f.substr(i + (pm ? 3 : 0), 2));
          out += t;
          i += 5;
        } else if (MatchAt(f, i, "a/p")) {
          out += f[i + (pm ? 2 : 0)];
          i += 3;
        } else {
          out += c;
          ++i;
        }
        continue;
      }
      default:
        out += c;
        ++i;
    }
  }
}

}  // namespace

std::string FormatDateTime(std::string_view format, const DateTime& value,
                           const RegionalSettings& rs) {
  std::string out;
  out.reserve(format.size() + 8);
  // An empty format means c.
  if (format.empty()) format = "c";
  FormatInto(out, format, value, rs, 0);
  return out;
}

}  // namespace veltrastor
