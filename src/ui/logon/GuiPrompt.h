// The questions of a logon job (the SSH host key) put to the user from the job's thread: the
// question is shown in a message box over the logon window on the GUI thread, without
// blocking the GUI, while the job waits for the answer. A job whose window stopped waiting
// gets the safe answer at once. Ask and Inform may be called from any thread; the object is
// shared by the window and its jobs.
#pragma once

#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>

#include "platform/Prompt.h"

namespace veltrastor::ui {

class TGuiPrompt : public IPrompt {
 public:
  // `parent` is the window the boxes belong to; `abandoned` is the job's flag.
  TGuiPrompt(QWidget* parent, const std::atomic<bool>* abandoned);

  void Inform(PromptKind kind, const std::string& caption, const std::string& text) override;
  PromptAnswer Ask(const std::string& caption, const std::string& text, PromptButtons buttons,
                   PromptAnswer safeAnswer) override;

 private:
  // Read only on the GUI thread (inside the calls posted there).
  struct Window {
    QPointer<QWidget> widget;
  };
  std::shared_ptr<Window> parent_;
  const std::atomic<bool>* abandoned_;  // borrowed: lives as long as the job
};

}  // namespace veltrastor::ui
