/*
 * Shows logon prompts as Qt message boxes for code running on the GUI thread or elsewhere. Inform
 * never waits: from another thread it queues the box onto the application's thread. Ask waits for
 * an answer. On the GUI thread it runs the box with exec. From another thread it queues the box
 * and waits on a condition variable, checking every 100 ms whether the shared abandoned flag was
 * set, and if so returns the safe answer. The parent window is held in a shared Window that the
 * queued lambdas copy. The helpers translate between the prompt enums and QMessageBox buttons.
 */
#include "ui/logon/GuiPrompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace veltrastor::ui {

namespace {

QMessageBox::Icon IconOf(PromptKind kind) {
  switch (kind) {
    case PromptKind::Information: return QMessageBox::Information;
    case PromptKind::Warning: return QMessageBox::Warning;
    case PromptKind::Error: return QMessageBox::Critical;
    case PromptKind::Question: return QMessageBox::Question;
  }
  // Reached only for a value outside the enum.
  return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons ButtonsOf(PromptButtons b) {
  switch (b) {
    case PromptButtons::Ok: return QMessageBox::Ok;
    case PromptButtons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case PromptButtons::YesNo: return QMessageBox::Yes | QMessageBox::No;
    case PromptButtons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
  }
  return QMessageBox::Ok;
}

QMessageBox::StandardButton ButtonOf(PromptAnswer a) {
  switch (a) {
    case PromptAnswer::Ok: return QMessageBox::Ok;
    case PromptAnswer::Cancel: return QMessageBox::Cancel;
    case PromptAnswer::Yes: return QMessageBox::Yes;
    case PromptAnswer::No: return QMessageBox::No;
  }
  return QMessageBox::Cancel;
}

// Any result that is not one of the four buttons maps to the caller's safe answer.
PromptAnswer AnswerOf(int button, PromptAnswer safe) {
  switch (button) {
    case QMessageBox::Ok: return PromptAnswer::Ok;
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::No: return PromptAnswer::No;
    case QMessageBox::Cancel: return PromptAnswer::Cancel;
    default: return safe;  // closed with Escape or the window's close box
  }
}

QMessageBox* MakeBox(QWidget* parent, QMessageBox::Icon icon, const std::string& caption, const std::string& text,
                     QMessageBox::StandardButtons buttons, const char* objectName) {
  // An empty caption becomes "Veltrastor".
  auto* box = new QMessageBox(icon, QString::fromStdString(caption.empty() ? "Veltrastor" : caption),
                              QString::fromStdString(text), buttons, parent);
  box->setObjectName(objectName);
  // The box deletes itself when closed, so callers must not use the pointer afterwards. Ask's
  // GUI-thread branch turns this off to read exec's result first.
  box->setAttribute(Qt::WA_DeleteOnClose);
  return box;
}

}  // namespace

TGuiPrompt::TGuiPrompt(QWidget* parent, const std::atomic<bool>* abandoned)
    : parent_(std::make_shared<Window>(Window{parent})), abandoned_(abandoned) {}

void TGuiPrompt::Inform(PromptKind kind, const std::string& caption, const std::string& text) {
  auto parent = parent_;
  auto show = [parent, kind, caption, text] {
    MakeBox(parent->widget, IconOf(kind), caption, text, QMessageBox::Ok, "msgLogonNotice")->open();
  };
  // From another thread the box is queued to the GUI thread instead of being created there.
  if (QThread::currentThread() == qApp->thread()) show();
  else QMetaObject::invokeMethod(qApp, show, Qt::QueuedConnection);
}

PromptAnswer TGuiPrompt::Ask(const std::string& caption, const std::string& text, PromptButtons buttons,
                             PromptAnswer safeAnswer) {
  // An attempt that is already abandoned gets the safe answer without any box.
  if (abandoned_ && abandoned_->load()) return safeAnswer;
  if (QThread::currentThread() == qApp->thread()) {
    // Not a job's question: the caller is the GUI itself and may wait.
    QMessageBox* box = MakeBox(parent_->widget, QMessageBox::Question, caption, text, ButtonsOf(buttons), "msgLogonQuestion");
    box->setAttribute(Qt::WA_DeleteOnClose, false);
    box->setDefaultButton(ButtonOf(safeAnswer));
    int r = box->exec();
    delete box;
    return AnswerOf(r, safeAnswer);
  }
  struct Reply {
    std::mutex m;
    std::condition_variable cv;
    std::optional<PromptAnswer> answer;
  };
  // Shared with the finished handler, so a box answered after this call returned on abandonment
  // still writes into live memory.
  auto reply = std::make_shared<Reply>();
  auto parent = parent_;
  QMetaObject::invokeMethod(
      qApp,
      [reply, parent, caption, text, buttons, safeAnswer] {
        QMessageBox* box =
            MakeBox(parent->widget, QMessageBox::Question, caption, text, ButtonsOf(buttons), "msgLogonQuestion");
        box->setDefaultButton(ButtonOf(safeAnswer));
        // Escape then yields the safe answer rather than an unmapped result.
        box->setEscapeButton(ButtonOf(safeAnswer));
        QObject::connect(box, &QMessageBox::finished, [reply, safeAnswer](int r) {
          std::lock_guard<std::mutex> lock(reply->m);
          reply->answer = AnswerOf(r, safeAnswer);
          reply->cv.notify_all();
        });
        box->open();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> lock(reply->m);
  while (!reply->answer) {
    // Waits in 100 ms slices, so abandonment is noticed even when no answer comes. The box then
    // stays open, and its late answer is discarded.
    reply->cv.wait_for(lock, std::chrono::milliseconds(100));
    if (abandoned_ && abandoned_->load()) return safeAnswer;
  }
  return *reply->answer;
}

}  // namespace veltrastor::ui
