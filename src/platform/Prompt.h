// The questions and notices the program puts to its user, behind one interface: the desktop
// program shows message boxes, an unattended run logs the question and answers the safe way
// without ever blocking. Implementations say whether they may be used from other threads.
#pragma once

#include <string>

namespace veltrastor {

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class PromptAnswer { Ok, Cancel, Yes, No };
enum class PromptKind { Information, Warning, Error, Question };

class IPrompt {
 public:
  virtual ~IPrompt() = default;
  // A notice the user acknowledges.
  virtual void Inform(PromptKind kind, const std::string& caption, const std::string& text) = 0;
  // A question; `safeAnswer` is what a caller that cannot ask must assume (it is also the
  // default button).
  virtual PromptAnswer Ask(const std::string& caption, const std::string& text,
                           PromptButtons buttons, PromptAnswer safeAnswer) = 0;
};

}  // namespace veltrastor
