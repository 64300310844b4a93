/*
 * Wraps one PCRE2 pattern: the constructor compiles it or throws, and keeps the compiled code in a
 * shared pointer that copies also hold. Each object has its own match data. Search records the
 * subject and the return code of its last match. Group, GroupSet, MatchStart and MatchEnd read the
 * offsets of that last match, so they only mean something after a Search, and only while the
 * searched text still lives.
 */
#include "formats/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "platform/Errors.h"

namespace veltrastor {

namespace {
// The compiled code is held as shared_ptr<void>, so the header needs no PCRE2 types; these casts
// turn the pointers back into PCRE2 types.
pcre2_code* Code(const std::shared_ptr<void>& p) { return static_cast<pcre2_code*>(p.get()); }
pcre2_match_data* Data(void* p) { return static_cast<pcre2_match_data*>(p); }

std::string PcreMessage(int code) {
  PCRE2_UCHAR buffer[256];
  // A negative result means the code is unknown or the buffer is too small; the message then falls
  // back to the bare number.
  int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (n < 0) return "error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
}
}  // namespace

Regex::Regex(std::string_view pattern, uint32_t options, bool jit) : pattern_(pattern) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern_.data()), pattern_.size(), options,
                    &errorCode, &errorOffset, nullptr);
  if (code == nullptr) {
    throw Error("Regular expression \"" + pattern_ + "\" does not compile at offset " +
                std::to_string(errorOffset) + ": " + PcreMessage(errorCode));
  }
  // The deleter travels with the shared pointer, so the code is freed once, when the last copy
  // that shares it is destroyed.
  code_ = std::shared_ptr<void>(code, [](void* p) { pcre2_code_free(static_cast<pcre2_code*>(p)); });
  // A failed JIT compilation leaves the code usable by the interpreter.
  if (jit) pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  // GroupSet uses this count to bound its reads of the offset vector.
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captureCount_);
  // Match data sized from the pattern holds an offset pair for every group plus the whole match.
  matchData_ = pcre2_match_data_create_from_pattern(code, nullptr);
  if (matchData_ == nullptr) {
    throw Error("Out of memory for the match data of regular expression \"" + pattern_ + "\"");
  }
}

Regex::Regex(const Regex& other)
    : pattern_(other.pattern_), code_(other.code_), captureCount_(other.captureCount_) {
  // The copy starts with no match of its own (lastRc_ 0), so its Group returns empty until it
  // searches.
  matchData_ = pcre2_match_data_create_from_pattern(Code(code_), nullptr);
  if (matchData_ == nullptr)
    throw Error("Out of memory for the match data of regular expression \"" + pattern_ + "\"");
}

Regex::~Regex() { pcre2_match_data_free(Data(matchData_)); }

bool Regex::Search(std::string_view subject, size_t start) {
  // Only a view is kept: the caller's subject must outlive every Group view taken from this match.
  subject_ = subject;
  lastRc_ = pcre2_match(Code(code_), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                        subject.size(), start, PCRE2_NOTEMPTY, Data(matchData_), nullptr);
  if (lastRc_ == PCRE2_ERROR_NOMATCH) return false;
  // Any negative code other than "no match" is a matching failure and is thrown with the subject
  // text.
  if (lastRc_ < 0) {
    throw Error("Regular expression \"" + pattern_ + "\" failed on \"" + std::string(subject) +
                "\": " + PcreMessage(lastRc_));
  }
  return true;
}

bool Regex::GroupSet(uint32_t i) const {
  // A zero or negative last code (no search yet, or no match) or an index past the groups answers
  // false without touching the offsets.
  if (lastRc_ <= 0 || i > captureCount_) return false;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(Data(matchData_));
  return ov[2 * i] != PCRE2_UNSET;
}

std::string_view Regex::Group(uint32_t i) const {
  if (!GroupSet(i)) return {};
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(Data(matchData_));
  // Offsets are start/end pairs: a pair 3,7 gives substr(3, 4).
  return subject_.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i]);
}

size_t Regex::MatchStart() const {
  return lastRc_ > 0 ? pcre2_get_ovector_pointer(Data(matchData_))[0] : 0;
}

size_t Regex::MatchEnd() const {
  return lastRc_ > 0 ? pcre2_get_ovector_pointer(Data(matchData_))[1] : 0;
}

}  // namespace veltrastor
