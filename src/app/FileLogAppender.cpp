#include "app/FileLogAppender.h"

#include <cstdio>

#include "app/LogUtil.h"
#include "platform/Errors.h"

namespace veltrastor {

void TFileLogAppender::Append(const std::string& line) {
  if (fileName_.empty()) return;
  try {
    WriteLogLine(fileName_, line);
  } catch (const std::exception& e) {
    if (lastError_.empty()) {
      lastError_ = e.what();
      std::fprintf(stderr, "veltrastor: %s (further log lines may be lost)\n", e.what());
    }
  }
}

}  // namespace veltrastor
