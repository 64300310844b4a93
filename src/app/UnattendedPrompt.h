// The prompt of unattended runs: never blocks. A notice or question is logged on "Global"
// (and "cmdline") and answered with the caller's safe answer.
#pragma once

#include "platform/Prompt.h"

namespace veltrastor {

class TUnattendedPrompt : public IPrompt {
 public:
  void Inform(PromptKind kind, const std::string& caption, const std::string& text) override;
  PromptAnswer Ask(const std::string& caption, const std::string& text, PromptButtons buttons,
                   PromptAnswer safeAnswer) override;
};

}  // namespace veltrastor
