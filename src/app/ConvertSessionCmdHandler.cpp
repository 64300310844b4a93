/*
 * Runs one session file unattended: Run takes the session object factory from the global store,
 * loads the session and drives an executor with a local outputer that writes both to the log file
 * and to standard error. The progress callback is set only when standard error is a terminal; it
 * redraws one carriage-return line, which each logged line and the outputer's destruction first
 * end with a newline. The executor's partly and failed counts become itemsFailed.
 */
#include "app/ConvertSessionCmdHandler.h"

#include <unistd.h>

#include <cstdio>

#include "app/GlobalStores.h"
#include "app/LogUtil.h"
#include "formats/MathUtil.h"
#include "platform/Errors.h"
#include "session/ConvertSession.h"
#include "session/ConvertStatus.h"
#include "session/Outputer.h"
#include "session/SessionExecutor.h"
#include "session/SessionObjectFactory.h"

namespace veltrastor {

namespace {

// The log outputer of unattended runs, echoing its lines on standard error.
class TConsoleLogOutputer : public TLogConvertOutputer {
 public:
  TConsoleLogOutputer(const std::string& logFile, bool terminal) : TLogConvertOutputer(logFile), terminal_(terminal) {
    if (terminal_)
      OnProgressLine = [this](const TConvertStatus& s) { ShowProgress(s); };
  }
  ~TConsoleLogOutputer() override { EndProgressLine(); }

  // The run log has other writers (the command line's loggers): a file that cannot be written
  // is reported once among all of them, so the base class's own report is not used.
  void WriteLine(const std::string& text) override {
    // The file write goes through the shared once-only failure report, then any open progress line
    // is ended before the text is echoed.
    WriteLogLineReportingOnce(LogFileName(), text);
    EndProgressLine();
    std::string line = "[" + LogTimestampNow() + "] " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }

 private:
  void ShowProgress(const TConvertStatus& s) {
    double elapsed = s.ElapsedMs();
    // Rows per second from milliseconds: 5000 rows in 2500 ms gives 2000 rows/s; zero elapsed
    // gives 0 instead of dividing by zero.
    double rate = elapsed > 0 ? static_cast<double>(s.ConvertedRows) * 1000.0 / elapsed : 0;
    // A negative TotalRows means the total is unknown, and the " / total" part is left out.
    std::string total = s.TotalRows >= 0 ? " / " + std::to_string(s.TotalRows) : "";
    std::fprintf(stderr, "\r%s: %lld%s rows, %.0f rows/s, %s elapsed, %lld errors   ", s.SourceCaption.c_str(),
                 static_cast<long long>(s.ConvertedRows), total.c_str(), rate,
                 FormatDuration(static_cast<int64_t>(elapsed)).c_str(), static_cast<long long>(s.ErrorCount));
    std::fflush(stderr);
    progressShown_ = true;
  }
  void EndProgressLine() {
    if (progressShown_) std::fputc('\n', stderr);
    progressShown_ = false;
  }

  bool terminal_;
  bool progressShown_ = false;
};

}  // namespace

TSessionRunResult TConvertSessionCmdHandler::Run(const std::string& sessionFile, const std::string& logFile) {
  auto* factory = dynamic_cast<TConvertSessionObjectFactory*>(ConvertGlobalStore::SessionObjectFactory());
  if (!factory) throw Error("TConvertSessionCmdHandler.Run: the application has no session object factory");
  std::unique_ptr<TConvertSession> session = factory->LoadSession(sessionFile);
  TConsoleLogOutputer outputer(logFile, isatty(STDERR_FILENO) != 0);
  TConvertSessionExecutor executor;
  executor.SetSession(session.get());
  executor.SetOutputer(&outputer);
  bool ok = executor.Execute();
  TSessionRunResult result;
  // Completed only when Execute returned true and the executor did not report a failed run.
  result.completed = ok && !executor.RunFailed();
  result.itemsFailed = static_cast<int>(executor.PartlyCount() + executor.FailedCount());
  return result;
}

}  // namespace veltrastor
