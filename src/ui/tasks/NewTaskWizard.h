// The "Scheduled task wizard": pages "Custom Data" (application, parameters, folder, creator,
// comments), "Task Name" (the name and what to schedule), "Trigger Details" (the schedule)
// and "Finish"; the task goes into the crontab when "&Finish" is pressed. A name that is
// taken asks whether to replace that task (which keeps its other settings). The kinds offered
// are those cron can run; there is no account page (cron runs a task as the crontab's owner).
// GUI thread only; borrows the scheduler.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "session/ScheduledTasks.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace veltrastor::ui {

class TTriggerEditor;

class TNewTaskWizard : public QDialog {
  Q_OBJECT
 public:
  // `application` preset as the task's application; `ownProgram` is the program's own file:
  // when the task runs it, a blank and the task name (quoted) follow the parameters.
  TNewTaskWizard(TTaskScheduler& scheduler, const std::string& application, const std::string& ownProgram,
                 QWidget* parent = nullptr);

  // The page shown: 0 "Custom Data", 1 "Task Name", 2 "Trigger Details", 3 "Finish".
  int Page() const;
  // The task being built (none until "Task Name" is left).
  const std::optional<TScheduledTask>& Task() const { return task_; }

 private:
  void Next();
  void Back();
  void ShowPage(int page);
  void UpdateButtons();
  bool LeaveTaskName();
  bool LeaveTriggerDetails();
  bool FinishTask();
  TTriggerKind ChosenKind() const;
  void Fail(const QString& text);

  TTaskScheduler& scheduler_;
  std::string ownProgram_;
  std::optional<TScheduledTask> task_;
  std::string replacing_;  // the name of the task being replaced, or ""

  QStackedWidget* pages_;
  QLabel* pageTitle_;
  QLineEdit* application_;
  QLineEdit* parameters_;
  QLineEdit* workDir_;
  QLineEdit* creator_;
  QPlainTextEdit* comments_;
  QLineEdit* name_;
  QListWidget* schedule_;
  TTriggerEditor* trigger_;
  QLabel* finishName_;
  QLabel* finishTrigger_;
  QPushButton* back_;
  QPushButton* next_;
  QPushButton* cancel_;
};

// Runs the wizard modally over `parent`; true when a task was saved.
bool RunNewTaskWizard(TTaskScheduler& scheduler, const std::string& application, QWidget* parent);

}  // namespace veltrastor::ui
