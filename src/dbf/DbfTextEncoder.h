// Turns UTF-8 text into the bytes of one code page, for writing character and memo fields.
// The inverse of TDBFTextDecoder: single-byte pages through a table built from the decoder's
// own table (so that what is written reads back as the same text), multibyte pages (932,
// 936, 949, 950) through iconv, UTF-8 copied after a validity check. A character the page
// cannot hold is refused, never replaced. One object per table writer; one thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace veltrastor {

class TDBFTextEncoder {
 public:
  // Requires: IsCodePageSupported(codePage).
  explicit TDBFTextEncoder(int codePage);
  ~TDBFTextEncoder();
  TDBFTextEncoder(const TDBFTextEncoder&) = delete;
  TDBFTextEncoder& operator=(const TDBFTextEncoder&) = delete;

  int CodePage() const { return codePage_; }
  // Replaces `out` with `utf8` in the page. False when `utf8` is not valid UTF-8 or holds a
  // character the page has no byte for; `bad` then names that character ("U+20AC '€'").
  bool Encode(std::string_view utf8, std::string& out, std::string& bad);

 private:
  int codePage_;
  bool utf8_ = false;
  std::unordered_map<uint32_t, unsigned char> table_;  // code point -> byte, >= 0x80 only
  void* iconv_ = nullptr;
};

}  // namespace veltrastor
