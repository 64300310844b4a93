// Keeps the lines it receives in memory, each with its time, for exception reports. With a
// character limit it cuts itself back to the last `limit` characters (beginning "......")
// at most once per thousand appends, so that an append is normally one list insertion and
// the held text may grow past the limit in between. Not locked.
#pragma once

#include <string>
#include <vector>

#include "app/LogAppender.h"

namespace veltrastor {

class TMemoryLogAppender : public TLogAppender {
 public:
  // `limit` in characters (code points); 0 keeps everything.
  explicit TMemoryLogAppender(size_t limit = 0) : limit_(limit) {}

  void Append(const std::string& line) override;
  // Every held entry followed by CR LF; empty when nothing is held.
  std::string GetText() const;
  void Clear() { lines_.clear(); }

  size_t Limit() const { return limit_; }
  void SetLimit(size_t limit) { limit_ = limit; }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  size_t limit_;
  int appendCount_ = 0;
};

}  // namespace veltrastor
