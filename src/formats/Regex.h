// A compiled Perl-compatible regular expression (PCRE2, 8-bit, JIT-compiled when the
// platform supports it) with its own match data. The compiled code is immutable; the match
// data is scratch space, so one Regex object is used by one thread at a time. A copy shares
// the compiled code (thread-safe) and gets its own match data, so a catalogue compiled once
// can be handed to every parser.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace veltrastor {

class Regex {
 public:
  // Throws Error naming the pattern and the offset when it does not compile.
  // `options` are PCRE2 compile options; `jit` asks for JIT compilation (skipped silently
  // where the library has none: matching then runs interpreted, with the same results).
  explicit Regex(std::string_view pattern, uint32_t options = 0, bool jit = true);
  ~Regex();
  Regex(const Regex& other);
  Regex& operator=(const Regex&) = delete;

  // True when the expression matches somewhere in `subject` from `start` on; an empty match
  // does not count. After a match, Group() and the positions describe it.
  bool Search(std::string_view subject, size_t start = 0);

  // Number of capture groups the expression has (not counting the whole match).
  uint32_t CaptureCount() const { return captureCount_; }
  // Text of group `i` of the last successful Search (0 = whole match); empty when the group
  // did not take part in the match. Views into the searched subject.
  std::string_view Group(uint32_t i) const;
  bool GroupSet(uint32_t i) const;
  size_t MatchStart() const;
  size_t MatchEnd() const;
  const std::string& Pattern() const { return pattern_; }

 private:
  std::string pattern_;
  std::shared_ptr<void> code_;  // pcre2_code_8*
  void* matchData_ = nullptr;  // pcre2_match_data_8*
  uint32_t captureCount_ = 0;
  std::string_view subject_;
  int lastRc_ = 0;
};

}  // namespace veltrastor
