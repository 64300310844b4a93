#include "app/CmdLineProcessor.h"

#include "app/ConsoleLogAppender.h"
#include "app/FileLogAppender.h"
#include "app/Log.h"
#include "platform/Text.h"

namespace veltrastor {

TCmdLineProcessor::TCmdLineProcessor(std::vector<std::string> parameters)
    : parameters_(std::move(parameters)), logger_(&TLog::GetLogger("cmdline")) {}

TCmdLineProcessor::~TCmdLineProcessor() {
  TLogger& global = TLog::Global();
  for (TLogAppender* a : {static_cast<TLogAppender*>(fileAppender_.get()),
                          static_cast<TLogAppender*>(consoleAppender_.get())}) {
    if (!a) continue;
    logger_->RemoveAppender(a);
    global.RemoveAppender(a);
  }
}

std::string TCmdLineProcessor::ParamValue(std::string_view name) const {
  for (const auto& p : parameters_) {
    size_t eq = p.find('=');
    if (eq == std::string::npos) continue;
    if (SameText(TrimView(std::string_view(p).substr(0, eq)), name)) return Trim(std::string_view(p).substr(eq + 1));
  }
  return "";
}

bool TCmdLineProcessor::HasParam(std::string_view name) const {
  for (const auto& p : parameters_) {
    size_t eq = p.find('=');
    if (eq != std::string::npos && SameText(TrimView(std::string_view(p).substr(0, eq)), name)) return true;
  }
  return false;
}

bool TCmdLineProcessor::Process() {
  if (parameters_.empty()) return false;
  logFileName_ = ParamValue("logfile");
  fileAppender_ = TFileLogAppender::Create(logFileName_);
  fileAppender_->SetInfoLevel();
  logger_->AddAppender(fileAppender_.get());
  consoleAppender_ = std::make_unique<TConsoleLogAppender>();
  consoleAppender_->SetInfoLevel();
  logger_->AddAppender(consoleAppender_.get());
  // What the rest of the program reports on "Global" (skipped duplicates, reconnects, lost
  // rows, a refused CREATE TABLE, ...) belongs to the run's log too; its debug lines do not.
  // The same two appenders serve both loggers, so the lines look alike and a log file that
  // cannot be written is reported once.
  TLogger& global = TLog::Global();
  if (&global != logger_) {
    global.AddAppender(fileAppender_.get());
    global.AddAppender(consoleAppender_.get());
  }
  try {
    bool ok = RunCommands();
    if (!ok) RaiseExitCode(kExitCannotRun);
    return ok;
  } catch (const std::exception& e) {
    logger_->Error(e.what());
    RaiseExitCode(kExitCannotRun);
    return false;
  }
}

bool TCmdLineProcessor::RunCommands() {
  logger_->Error("Nothing to run: none of the parameters names a session, a workspace or an SQL file.");
  return false;
}

}  // namespace veltrastor
