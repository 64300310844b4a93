// The "Task Scheduler" window: the tasks of the user's crontab with their schedule, next and
// last run time, status and creator; actions Refresh, Properties, New Task, Run, Delete and
// Close on a tool bar and two popup menus. It says so when no cron daemon runs (the tasks
// would never start) and when the crontab cannot be read. GUI thread only; owns its scheduler.
#pragma once

#include <QDialog>
#include <map>
#include <string>

#include "session/ScheduledTasks.h"

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace veltrastor::ui {

class TTaskListForm : public QDialog {
  Q_OBJECT
 public:
  // `procRoot`: where to look for a cron daemon (tests give a folder of their own).
  explicit TTaskListForm(QWidget* parent = nullptr, std::string procRoot = "/proc");

  // Runs the new task wizard with `application` preset; refreshes the list when it finished.
  bool NewTaskFor(const std::string& application);
  void RefreshList();
  QAction* Action(const std::string& name) const;
  TTaskScheduler& Scheduler() { return scheduler_; }

 private:
  void FillRow(QTreeWidgetItem* row, const TScheduledTask& task);
  void UpdateActions();
  void Properties();
  void RunSelected();
  void DeleteSelected();
  void ShowError(const QString& text);
  std::vector<std::string> SelectedNames() const;

  TTaskScheduler scheduler_;
  std::string procRoot_;
  QLabel* header_;
  QLabel* warning_;
  QTreeWidget* list_;
  QMenu* taskMenu_;
  QMenu* viewMenu_;
  std::map<std::string, QAction*> actions_;
};

}  // namespace veltrastor::ui
