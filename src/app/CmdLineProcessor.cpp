#include "app/CmdLineProcessor.h"

#include "app/ConsoleLogAppender.h"
#include "app/FileLogAppender.h"
#include "app/Log.h"
#include "platform/Text.h"

namespace veltrastor {

TCmdLineProcessor::TCmdLineProcessor(std::vector<std::string> parameters)
    : parameters_(std::move(parameters)), logger_(&TLog::GetLogger("cmdline")) {}

TCmdLineProcessor::~TCmdLineProcessor() {
  if (fileAppender_) logger_->RemoveAppender(fileAppender_.get());
  if (consoleAppender_) logger_->RemoveAppender(consoleAppender_.get());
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
