// The properties of a scheduled task ("<name> Properties"), tabs "Task" (application,
// parameters, folder, comments, creator, enabled), "Schedule" (the trigger), "Settings" (the
// crontab line the task becomes) and "Custom" (the name). OK writes the task back through
// the scheduler and stays open when that fails. GUI thread only; borrows the scheduler.
#pragma once

#include <QDialog>
#include <string>

#include "session/ScheduledTasks.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace veltrastor::ui {

class TTriggerEditor;

class TPropsDlg : public QDialog {
  Q_OBJECT
 public:
  TPropsDlg(TTaskScheduler& scheduler, const TScheduledTask& task, QWidget* parent = nullptr);
  // The task as the tabs show it now.
  TScheduledTask Edited() const;

 private:
  void Ok();
  void ShowCronLine();

  TTaskScheduler& scheduler_;
  TScheduledTask task_;
  QTabWidget* tabs_;
  QLineEdit* application_;
  QLineEdit* parameters_;
  QLineEdit* workDir_;
  QPlainTextEdit* comments_;
  QLineEdit* creator_;
  QCheckBox* enabled_;
  TTriggerEditor* trigger_;
  QPlainTextEdit* cronLine_;
  QLineEdit* name_;
};

}  // namespace veltrastor::ui
