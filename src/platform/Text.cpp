/*
 * Provides locale-free text helpers: trimming of every byte at or below space, case folding and
 * case-insensitive comparison that change only A–Z and a–z, integer and boolean parsing, and
 * splitting, joining and line-break rewriting. CompareText underlies SameText, which StartsText
 * and ContainsText build on. TryStrToInt underlies TryStrToBool and both Def variants. Bytes 0x80
 * and above are compared by value and never folded, so UTF-8 text passes through unchanged.
 */
#include "platform/Text.h"

#include <charconv>

namespace veltrastor {

namespace {
// Every control byte and the space are trimmable, NUL and tab included; bytes 0x80 and above are
// kept.
inline bool IsTrimmable(char c) { return static_cast<unsigned char>(c) <= ' '; }
// Adding 32 maps 'A'..'Z' onto 'a'..'z'; every other byte is returned unchanged.
inline char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
}  // namespace

std::string_view TrimView(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsTrimmable(s[b])) ++b;
  while (e > b && IsTrimmable(s[e - 1])) --e;
  // e never drops below b, so an all-blank input gives an empty view. The result points into s and
  // is valid only while s's storage lives.
  return s.substr(b, e - b);
}

std::string Trim(std::string_view s) { return std::string(TrimView(s)); }

std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && IsTrimmable(s[b])) ++b;
  return std::string(s.substr(b));
}

std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && IsTrimmable(s[e - 1])) --e;
  return std::string(s.substr(0, e));
}

std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}

// Each byte is folded to lower case and compared as unsigned, so CompareText("_x", "Ax") is -1
// because '_' (0x5F) is below 'a' (0x61). When one string is a prefix of the other, the shorter
// one sorts first: "ab" comes before "abc".
int CompareText(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(AsciiLower(a[i]));
    unsigned char cb = static_cast<unsigned char>(AsciiLower(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) {
  // Checking the sizes first skips the scan when the lengths differ.
  return a.size() == b.size() && CompareText(a, b) == 0;
}

bool StartsText(std::string_view prefix, std::string_view s) {
  return s.size() >= prefix.size() && SameText(prefix, s.substr(0, prefix.size()));
}

bool ContainsText(std::string_view haystack, std::string_view needle) {
  // An empty needle counts as contained in every string, including an empty haystack.
  if (needle.empty()) return true;
  if (needle.size() > haystack.size()) return false;
  // Each start position is tried with SameText, so no folded copies are made; the cost is haystack
  // length times needle length.
  for (size_t i = 0; i + needle.size() <= haystack.size(); ++i)
    if (SameText(haystack.substr(i, needle.size()), needle)) return true;
  return false;
}

std::string IntToStr(int64_t value) {
  // The longest int64 text, "-9223372036854775808", is 20 characters, so 24 bytes always suffice
  // and to_chars cannot fail here.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::optional<int64_t> TryStrToInt(std::string_view s) {
  // Blanks around the number are removed before the sign is read, so " -12 " gives -12. "- 12"
  // fails because from_chars does not accept a leading blank, and "+" alone fails at the empty
  // check.
  s = TrimView(s);
  if (s.empty()) return std::nullopt;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  // Parsing into uint64 reports out of range above 2^64-1, and the end-pointer check rejects
  // trailing text such as "12abc" or "1.5".
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  if (neg) {
    // A negative magnitude may be one more than INT64_MAX, so "-9223372036854775808" is accepted:
    // 0 - v wraps in unsigned arithmetic and converts to INT64_MIN.
    if (v > static_cast<uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<int64_t>(0 - v);
  }
  if (v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<int64_t>(v);
}

int64_t StrToIntDef(std::string_view s, int64_t fallback) {
  auto v = TryStrToInt(s);
  return v ? *v : fallback;
}

std::optional<bool> TryStrToBool(std::string_view s) {
  std::string_view t = TrimView(s);
  // The words are matched without regard to case after trimming, so " TRUE " is true. Any other
  // text goes to number parsing, where "-1" and "7" are true and "0" is false, and "yes" gives
  // nullopt.
  if (SameText(t, "true")) return true;
  if (SameText(t, "false")) return false;
  if (auto v = TryStrToInt(t)) return *v != 0;
  return std::nullopt;
}

bool StrToBoolDef(std::string_view s, bool fallback) {
  auto v = TryStrToBool(s);
  return v ? *v : fallback;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string r;
  // An empty `from` would match at every position without moving pos forward, so the text is
  // returned as it is.
  if (from.empty()) return std::string(s);
  size_t pos = 0;
  while (true) {
    size_t hit = s.find(from, pos);
    if (hit == std::string_view::npos) break;
    r.append(s.substr(pos, hit - pos));
    r.append(to);
    // The search resumes after the match, so matches never overlap and text inserted from `to` is
    // never searched again: ReplaceAll("aaa", "aa", "b") gives "ba".
    pos = hit + from.size();
  }
  r.append(s.substr(pos));
  return r;
}

std::vector<std::string> SplitString(std::string_view text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(separator, start);
    // Each separator ends a piece, so n separators give n+1 pieces: "a,,b" gives "a", "", "b", and
    // "," gives two empty pieces.
    out.emplace_back(text.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    if (p == std::string_view::npos) return out;
    start = p + 1;
  }
}

std::string JoinStrings(const std::vector<std::string>& items, char separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

std::string ToCrLf(std::string_view s) {
  std::string r;
  // This reserves about one extra byte per 16 for the growth from LF to CR LF; further growth just
  // reallocates.
  r.reserve(s.size() + s.size() / 16);
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\r') {
      r += "\r\n";
      // CR LF is kept as a single break, and a lone CR or a lone LF becomes CR LF, so "a\rb\nc"
      // gives "a\r\nb\r\nc".
      if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      r += "\r\n";
    } else {
      r += c;
    }
  }
  return r;
}

}  // namespace veltrastor
