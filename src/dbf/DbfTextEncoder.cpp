/*
 * Encodes UTF-8 text into a table's code page, in one of three modes the constructor picks. Code
 * page 65001 only validates. Pages 932, 936, 949 and 950 go through an iconv descriptor. Other
 * pages use a reverse map built by running each high byte through TDBFTextDecoder. Encode copies
 * an all-ASCII text as is, and otherwise validates or converts it by the chosen mode. On failure,
 * Describe fills `bad` with the offending character or byte.
 */
#include "dbf/DbfTextEncoder.h"

#include <iconv.h>

#include <cstdio>

#include "dbf/DbfCodePages.h"
#include "dbf/DbfValue.h"

namespace veltrastor {

namespace {

// The code point at `p` (advanced past it); false for a malformed sequence.
bool NextCodePoint(std::string_view s, size_t& i, uint32_t& cp) {
  const auto c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the count of continuation bytes; for example, 0xC3 >> 5 == 6 gives 1, and
  // a stray continuation byte gives -1.
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  // Requires every continuation byte to lie inside `s`; for one-byte sequences the added 1 accepts
  // any i <= size.
  if (extra < 0 || i + size_t(extra) >= s.size() + (extra == 0)) return false;
  cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
  for (int k = 1; k <= extra; ++k) {
    const auto d = static_cast<unsigned char>(s[i + size_t(k)]);
    if ((d & 0xC0) != 0x80) return false;
    cp = cp << 6 | (d & 0x3F);
  }
  static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms (C0 80 yields 0 < 0x80), values above U+10FFFF and surrogates.
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  i += size_t(extra) + 1;
  return true;
}

std::string Describe(std::string_view s, size_t at, size_t end) {
  uint32_t cp = 0;
  size_t i = at;
  // A malformed sequence is shown as its first byte in hex.
  if (!NextCodePoint(s, i, cp)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "byte 0x%02X (not UTF-8)", static_cast<unsigned char>(s[at]));
    return buf;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "U+%04X '", cp);
  // With `end` past `at`, the quoted text ends at `end`; otherwise it is the decoded character's
  // own bytes.
  return std::string(buf) + std::string(s.substr(at, (end > at ? end : i) - at)) + "'";
}

}  // namespace

TDBFTextEncoder::TDBFTextEncoder(int codePage) : codePage_(codePage) {
  if (codePage == 65001) {
    utf8_ = true;
    return;
  }
  if (codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950) {
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open(name.c_str(), "UTF-8");
    // If iconv_open fails, iconv_ stays null and table_ empty, so Encode refuses every non-ASCII
    // character.
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_ = cd;
    return;
  }
  // Single-byte page: every byte the decoder turns into a character maps back to that byte.
  TDBFTextDecoder decoder(codePage);
  ByteBuffer utf8;
  for (int b = 0x80; b < 0x100; ++b) {
    const char c = static_cast<char>(b);
    utf8.Clear();
    decoder.Append(std::string_view(&c, 1), utf8);
    size_t i = 0;
    uint32_t cp = 0;
    // Skips bytes that decode to U+FFFD or to more than one code point; when two bytes give one
    // code point, emplace keeps the lower byte.
    if (!NextCodePoint(utf8.View(), i, cp) || cp == 0xFFFD || i != utf8.Size()) continue;
    table_.emplace(cp, static_cast<unsigned char>(b));
  }
}

TDBFTextEncoder::~TDBFTextEncoder() {
  if (iconv_) iconv_close(static_cast<iconv_t>(iconv_));
}

bool TDBFTextEncoder::Encode(std::string_view utf8, std::string& out, std::string& bad) {
  out.clear();
  size_t i = 0;
  while (i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) ++i;
  if (i == utf8.size()) {
    out.assign(utf8);
    return true;
  }
  if (utf8_) {
    for (size_t k = i; k < utf8.size();) {
      uint32_t cp;
      const size_t at = k;
      if (!NextCodePoint(utf8, k, cp)) {
        bad = Describe(utf8, at, at);
        return false;
      }
    }
    out.assign(utf8);
    return true;
  }
  if (iconv_) {
    auto cd = static_cast<iconv_t>(iconv_);
    // Resets the shift state a previous call may have left.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(utf8.size() * 2 + 8);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    // The second call writes any closing shift sequence; on failure `in` stops at the first
    // unconverted byte.
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1) ||
        iconv(cd, nullptr, nullptr, &dst, &outLeft) == static_cast<size_t>(-1)) {
      const size_t at = static_cast<size_t>(in - utf8.data());
      bad = at < utf8.size() ? Describe(utf8, at, at) : "the end of the text";
      return false;
    }
    out.resize(out.size() - outLeft);
    return true;
  }
  out.assign(utf8.substr(0, i));
  while (i < utf8.size()) {
    const size_t at = i;
    uint32_t cp;
    if (!NextCodePoint(utf8, i, cp)) {
      bad = Describe(utf8, at, at);
      return false;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    auto it = table_.find(cp);
    if (it == table_.end()) {
      // Passing `i` quotes the whole multibyte character, not just its lead byte.
      bad = Describe(utf8, at, i);
      return false;
    }
    out += static_cast<char>(it->second);
  }
  return true;
}

}  // namespace veltrastor
