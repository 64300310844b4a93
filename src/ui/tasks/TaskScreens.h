// The windows of batch files and scheduled tasks, as the rest of the desktop program reaches
// them: the batch-file dialog installed as the application's batch-file creator's dialog, the
// start dialog behind a function the main window calls, and the size and position that each
// of these windows keeps between runs. GUI thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

namespace veltrastor {
class TConvertSessionObjectFactory;
class TSettingsStore;
}  // namespace veltrastor

namespace veltrastor::ui {

struct TStartTaskActions;

// Makes TLogonBatchFileCreator::ShowDialog (and the session manager's "Save && Make Batch
// File") show the "Create Batch File" dialog over the active window.
void InstallTaskScreens();

// A function for TMainForm::SetStartTaskDialog: shows the start dialog modally with these
// actions and the recent lists of the application's session object factory.
std::function<void(QWidget*)> StartTaskDialogFunction(const TStartTaskActions& actions);

// The "Task Scheduler" window, modally over `parent` (the main window's "Scheduled Tasks").
void ShowTaskScheduler(QWidget* parent);

// Restores `window`'s saved geometry (by objectName) from the program's settings store now
// and saves it when the dialog finishes; a store that cannot be read or written is logged.
void KeepWindowGeometry(QDialog& window, TSettingsStore* store = nullptr);

}  // namespace veltrastor::ui
