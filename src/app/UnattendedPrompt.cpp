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
  if (kind == PromptKind::Error) {
    TLog::Global().Error(line);
    TLog::GetLogger("cmdline").Error(line);
  } else {
    TLog::Global().Info(line);
    TLog::GetLogger("cmdline").Info(line);
  }
}

PromptAnswer TUnattendedPrompt::Ask(const std::string& caption, const std::string& text,
                                    PromptButtons, PromptAnswer safeAnswer) {
  std::string line = (caption.empty() ? text : caption + ": " + text) +
                     " -- answered \"" + AnswerText(safeAnswer) + "\" (unattended run)";
  TLog::Global().Info(line);
  TLog::GetLogger("cmdline").Info(line);
  return safeAnswer;
}

}  // namespace veltrastor
