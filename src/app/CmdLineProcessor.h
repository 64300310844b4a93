// The unattended run's command-line processor: every parameter is "name=value" (name matched
// without regard to case, value trimmed, the first occurrence counts, entries without "="
// ignored). Process opens the run's log file ("logfile") at info level on the "cmdline" logger
// and, for as long as the processor lives, on "Global" too (both also echo on standard
// error), runs the commands and reports the run's exit status:
//   0 = everything ran, 1 = the run could not start or ended in an exception,
//   2 = at least one item failed or was only partly converted.
// The base processor runs nothing; the database processor overrides RunCommands.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veltrastor {

class TLogger;
class TFileLogAppender;
class TConsoleLogAppender;

enum ExitStatus : int { kExitSuccess = 0, kExitCannotRun = 1, kExitItemsFailed = 2 };

class TCmdLineProcessor {
 public:
  explicit TCmdLineProcessor(std::vector<std::string> parameters);
  virtual ~TCmdLineProcessor();

  // Returns the result of RunCommands, or false when it raised (the message is logged at
  // error level on "cmdline").
  bool Process();
  int ExitCode() const { return exitCode_; }

  // The trimmed value of the first parameter of that name, or empty.
  std::string ParamValue(std::string_view name) const;
  bool HasParam(std::string_view name) const;
  const std::vector<std::string>& Parameters() const { return parameters_; }
  const std::string& LogFileName() const { return logFileName_; }
  TLogger& Logger() const { return *logger_; }

 protected:
  // False in the base class: there is nothing it knows how to run.
  virtual bool RunCommands();
  // Raises the exit status to at least `code`.
  void RaiseExitCode(int code) {
    if (code > exitCode_) exitCode_ = code;
  }

 private:
  std::vector<std::string> parameters_;
  std::string logFileName_;
  TLogger* logger_;
  std::unique_ptr<TFileLogAppender> fileAppender_;
  std::unique_ptr<TConsoleLogAppender> consoleAppender_;
  int exitCode_ = kExitSuccess;
};

}  // namespace veltrastor
