#include "app/MemoryLogAppender.h"

#include "app/LogUtil.h"
#include "platform/Utf8.h"

namespace veltrastor {

void TMemoryLogAppender::Append(const std::string& line) {
  std::string entry = LogTimestampNow();
  entry += '\t';
  entry += line;
  lines_.push_back(std::move(entry));
  if (limit_ == 0) return;
  if (appendCount_ <= 999) {
    ++appendCount_;
    return;
  }
  appendCount_ = 0;
  std::string text = GetText();
  if (CodePointCount(text) <= limit_) return;
  std::string kept = "......";
  kept.append(Utf8Right(text, limit_ > 6 ? limit_ - 6 : 0));
  // Split again into entries at the CR LF that ended each one, so that GetText gives back
  // exactly the kept text (entries may hold line breaks of their own).
  lines_.clear();
  size_t start = 0;
  while (start < kept.size()) {
    size_t crlf = kept.find("\r\n", start);
    if (crlf == std::string::npos) {
      lines_.push_back(kept.substr(start));
      break;
    }
    lines_.push_back(kept.substr(start, crlf - start));
    start = crlf + 2;
  }
}

std::string TMemoryLogAppender::GetText() const {
  size_t total = 0;
  for (const auto& l : lines_) total += l.size() + 2;
  std::string text;
  text.reserve(total);
  for (const auto& l : lines_) {
    text += l;
    text += "\r\n";
  }
  return text;
}

}  // namespace veltrastor
