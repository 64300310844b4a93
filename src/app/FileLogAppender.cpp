/*
 * Forwards each line to the shared log writer and keeps only the first error, so later failures
 * never overwrite it.
 */
#include "app/FileLogAppender.h"

#include "app/LogUtil.h"

namespace veltrastor {

void TFileLogAppender::Append(const std::string& line) {
  if (fileName_.empty()) return;
  std::string error = WriteLogLineReportingOnce(fileName_, line);
  if (!error.empty() && lastError_.empty()) lastError_ = std::move(error);
}

}  // namespace veltrastor
