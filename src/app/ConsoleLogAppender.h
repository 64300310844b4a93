// Writes the lines it receives to standard error, so that a person or a cron mail sees what an
// unattended run logs to its file. Not locked; main thread.
#pragma once

#include "app/LogAppender.h"

namespace veltrastor {

class TConsoleLogAppender : public TLogAppender {
 public:
  void Append(const std::string& line) override;
};

}  // namespace veltrastor
