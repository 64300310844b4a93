// The prompt of unattended runs: never blocks. A notice or question is logged on "Global"
// (which reaches the run log of an unattended run) and answered with the caller's safe answer.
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
