#include "app/UnattendedPrompt.h"

#include "app/Log.h"

namespace veltrastor {

namespace {
const char* AnswerText(PromptAnswer a) {
  switch (a) {
    case PromptAnswer::Ok: return "OK";
    case PromptAnswer::Cancel: return "Cancel";
    case PromptAnswer::Yes: return "Yes";
    default: return "No";
  }
}
}  // namespace

void TUnattendedPrompt::Inform(PromptKind kind, const std::string& caption, const std::string& text) {
  std::string line = caption.empty() ? text : caption + ": " + text;
  // "Global" reaches the run's log in an unattended run; logging on "cmdline" as well would
  // write every line twice.
  if (kind == PromptKind::Error)
    TLog::Global().Error(line);
  else
    TLog::Global().Info(line);
}

PromptAnswer TUnattendedPrompt::Ask(const std::string& caption, const std::string& text,
                                    PromptButtons, PromptAnswer safeAnswer) {
  std::string line = (caption.empty() ? text : caption + ": " + text) +
                     " -- answered \"" + AnswerText(safeAnswer) + "\" (unattended run)";
  TLog::Global().Info(line);
  return safeAnswer;
}

}  // namespace veltrastor
