// Appends each line it receives to a log file through the log file writer. A line that
// cannot be written never stops the work that logged it: the first failure is kept in
// LastError and reported on standard error once per file for the whole process (see
// WriteLogLineReportingOnce); later lines are still attempted.
// Used from one thread at a time (the writer itself is locked).
#pragma once

#include <memory>
#include <string>

#include "app/LogAppender.h"

namespace veltrastor {

class TFileLogAppender : public TLogAppender {
 public:
  explicit TFileLogAppender(std::string fileName) : fileName_(std::move(fileName)) {}
  static std::unique_ptr<TFileLogAppender> Create(const std::string& fileName) {
    return std::make_unique<TFileLogAppender>(fileName);
  }

  void Append(const std::string& line) override;
  const std::string& FileName() const { return fileName_; }
  // The message of the first failed write, or empty.
  const std::string& LastError() const { return lastError_; }

 private:
  std::string fileName_;
  std::string lastError_;
};

}  // namespace veltrastor
