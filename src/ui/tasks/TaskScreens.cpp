/*
 * Connects the task windows to the rest of the program. It installs the batch-file dialog as a
 * static callback, wraps the start dialog in a copyable function and shows the scheduler form
 * modally. KeepWindowGeometry restores a window's geometry at once and saves it from a
 * finished-signal handler, logging any store failure instead of letting it escape.
 */
#include "ui/tasks/TaskScreens.h"

#include <QApplication>

#include "app/GlobalStores.h"
#include "app/Log.h"
#include "platform/SettingsStore.h"
#include "session/BatchFile.h"
#include "session/SessionObjectFactory.h"
#include "ui/main/WindowGeometry.h"
#include "ui/tasks/BatchFileDialog.h"
#include "ui/tasks/StartTaskDlg.h"
#include "ui/tasks/TaskListForm.h"

namespace veltrastor::ui {

void InstallTaskScreens() {
  TLogonBatchFileCreator::SetDialogFunction([](TLogonBatchFileCreator& creator, const std::string& sessionFile) {
    return ShowBatchFileDialog(creator, sessionFile, QApplication::activeWindow());
  });
}

std::function<void(QWidget*)> StartTaskDialogFunction(const TStartTaskActions& actions) {
  // The actions are captured by value, so the caller's object need not outlive the returned
  // function.
  return [actions](QWidget* parent) {
    TStartTaskDlg dlg(actions, nullptr, nullptr, parent);
    dlg.exec();
  };
}

void ShowTaskScheduler(QWidget* parent) {
  TTaskListForm form(parent);
  form.exec();
}

void KeepWindowGeometry(QDialog& window, TSettingsStore* store) {
  TSettingsStore* s = store ? store : &TSettingsStore::Default();
  const std::string name = window.objectName().toStdString();
  try {
    RestoreWindowGeometry(window, *s);
  } catch (const std::exception& e) {
    TLog::Global().Error(name + ": its saved size and position could not be read: " + e.what());
  }
  // The window is the connection's context, so the handler goes away with the window and the
  // captured reference is never used after it.
  QObject::connect(&window, &QDialog::finished, &window, [&window, s, name] {
    try {
      SaveWindowGeometry(window, *s);
    } catch (const std::exception& e) {
      TLog::Global().Error(name + ": its size and position could not be saved: " + e.what());
    }
  });
}

}  // namespace veltrastor::ui
