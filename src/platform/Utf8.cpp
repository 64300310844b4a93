/*
 * Validates, counts, slices, decodes and encodes UTF-8, and reads text that is not valid UTF-8 as
 * Windows-1252 instead. SequenceLength is the base of most of these: it accepts only shortest-form
 * sequences that are not surrogates and do not exceed U+10FFFF, and it returns 0 for anything
 * else. Callers that keep going step over a rejected byte one at a time and count it as one code
 * point. EnsureUtf8 returns valid text as it is and converts anything else byte by byte through
 * the Windows-1252 rules.
 */
#include "platform/Utf8.h"

namespace veltrastor {

namespace {

// Length of the valid sequence at s[pos], or 0 when the bytes there are not valid UTF-8.
size_t SequenceLength(std::string_view s, size_t pos) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  // pos must be below s.size(). left bounds the continuation checks, so a sequence cut off at the
  // end of s gives 0.
  size_t left = s.size() - pos;
  unsigned char c = p[0];
  if (c < 0x80) return 1;
  auto cont = [&](size_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
  // C0 and C1 could only start overlong two-byte forms of ASCII, so the two-byte lead range starts
  // at C2.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;  // overlong
    if (c == 0xED && p[1] > 0x9F) return 0;  // surrogates
    return 3;
  }
  // Lead bytes above F4 and bare continuation bytes 80..BF fall through to the final return 0.
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    // After F0, a second byte below 90 would be an overlong form; after F4, a second byte above 8F
    // would exceed U+10FFFF.
    if (c == 0xF0 && p[1] < 0x90) return 0;
    if (c == 0xF4 && p[1] > 0x8F) return 0;
    return 4;
  }
  return 0;
}

// Windows-1252 0x80..0x9F; 0 marks the five undefined bytes.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = SequenceLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

size_t CodePointCount(std::string_view s) {
  size_t count = 0, i = 0;
  while (i < s.size()) {
    size_t n = SequenceLength(s, i);
    // An invalid byte moves the position on by one and still counts, so "a\xFFb" counts as 3.
    i += n ? n : 1;
    ++count;
  }
  return count;
}

std::string_view Utf8Left(std::string_view s, size_t count) {
  size_t i = 0;
  while (i < s.size() && count > 0) {
    size_t n = SequenceLength(s, i);
    // The cut never falls inside a valid sequence, and an invalid byte is taken as one code point.
    // A count of 0 gives an empty view.
    i += n ? n : 1;
    --count;
  }
  return s.substr(0, i);
}

std::string_view Utf8Right(std::string_view s, size_t count) {
  // The text is counted first and then the leading total − count code points are dropped. For
  // "héllo" (5 code points, 6 bytes) with count 2, Utf8Left(s, 3) is 4 bytes long, so the result
  // is "lo".
  size_t total = CodePointCount(s);
  if (count >= total) return s;
  return s.substr(Utf8Left(s, total - count).size());
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Values above U+10FFFF and surrogates are written as U+FFFD, so the output is always valid
  // UTF-8.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // For U+00E9: 0xC0 | (0xE9 >> 6) gives 0xC3, and 0x80 | (0xE9 & 0x3F) gives 0xA9.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t NextCodePoint(std::string_view s, size_t& pos) {
  // pos must be below s.size(). p is taken before pos moves, so the switch below reads the
  // sequence that was just consumed.
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  size_t n = SequenceLength(s, pos);
  if (n == 0) {
    ++pos;
    return 0xFFFD;
  }
  pos += n;
  switch (n) {
    case 1: return p[0];
    case 2: return ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3: return ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
      return ((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
  }
}

std::string Windows1252ToUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out += ch;
    else if (c < 0xA0)
      AppendUtf8(out, kCp1252High[c - 0x80] ? kCp1252High[c - 0x80] : 0xFFFD);
    else
      AppendUtf8(out, c);
  }
  return out;
}

std::string EnsureUtf8(std::string_view s) {
  // Valid text, pure ASCII included, is copied unchanged. A single invalid byte makes the whole
  // text be reread as Windows-1252, so any valid multi-byte sequences in it are converted byte by
  // byte.
  if (IsValidUtf8(s)) return std::string(s);
  return Windows1252ToUtf8(s);
}

}  // namespace veltrastor
