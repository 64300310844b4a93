/*
 * Shows the scheduler's tasks as top-level rows of a tree widget, one per task, each keeping the
 * task name in Qt::UserRole of column 0 so that a selection maps back to scheduler entries. The
 * actions in kActions are built once and kept by object name in actions_. The tool bar and both
 * popup menus share these actions, and UpdateActions enables Properties, Run and Delete from the
 * selection count. RefreshList reloads the scheduler and rebuilds every row, while Properties and
 * DeleteSelected change only the rows involved when they can. Scheduler errors of type Error
 * become a warning line under the header or a message box.
 */
#include "ui/tasks/TaskListForm.h"

#include <QAction>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/Crontab.h"
#include "platform/Errors.h"
#include "session/BatchFile.h"
#include "ui/QtText.h"
#include "ui/tasks/NewTaskWizard.h"
#include "ui/tasks/TaskPropsDlg.h"
#include "ui/tasks/TaskScreens.h"

namespace veltrastor::ui {

namespace {

// One tool-bar action: its object name, which is also its key in actions_, its caption, and a hint
// that is split at '|' into tool tip and status tip.
struct ActionSpec {
  const char* name;
  const char* caption;
  const char* hint;
};
const ActionSpec kActions[] = {
    {"actRefresh", "Refresh", "Refresh|Refreshes the task list"},
    {"actProperties", "Properties", "Properties|Displays Properties Dialog"},
    {"actNewTask", "New Task", "New|Creates a new task"},
    {"actRun", "Run", "Run|Runs the task immediately"},
    {"actDelete", "Delete", "Delete|Deletes the seleceted task(s)"},
    {"actClose", "Close", "Close|Closes the application"},
};
}  // namespace

TTaskListForm::TTaskListForm(QWidget* parent, std::string procRoot) : QDialog(parent), procRoot_(std::move(procRoot)) {
  setObjectName("TaskListForm");
  setWindowTitle("Task Scheduler");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);

  auto* bar = new QToolBar(this);
  bar->setObjectName("tbTasks");
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (const ActionSpec& a : kActions) {
    QAction* action = new QAction(a.caption, this);
    action->setObjectName(a.name);
    const QString hint = a.hint;
    // "Refresh|Refreshes the task list" gives the tool tip "Refresh" and the status tip "Refreshes
    // the task list"; section(..., 1) keeps any later '|' in the status tip.
    action->setToolTip(hint.section('|', 0, 0));
    action->setStatusTip(hint.section('|', 1));
    actions_[a.name] = action;
    bar->addAction(action);
  }
  actions_["actProperties"]->setShortcut(Qt::Key_Return);
  actions_["actDelete"]->setShortcut(QKeySequence::Delete);
  actions_["actRefresh"]->setShortcut(QKeySequence::Refresh);
  layout->addWidget(bar);

  header_ = new QLabel(this);
  header_->setObjectName("pnlHeader");
  header_->setFrameShape(QFrame::StyledPanel);
  layout->addWidget(header_);
  warning_ = new QLabel(this);
  warning_->setObjectName("lblWarning");
  warning_->setWordWrap(true);
  warning_->setVisible(false);
  layout->addWidget(warning_);

  list_ = new QTreeWidget(this);
  list_->setObjectName("lvTasks");
  list_->setAccessibleName("Scheduled tasks");
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setHeaderLabels({"Name", "Schedule", "Next Run Time", "Last Run Time", "Status", "Creator"});
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  list_->header()->setStretchLastSection(true);
  layout->addWidget(list_, 1);
  list_->setFocus();

  taskMenu_ = new QMenu(this);
  taskMenu_->setObjectName("pmTask");
  for (const char* n : {"actRun", "actDelete", "actProperties"}) taskMenu_->addAction(actions_[n]);
  taskMenu_->addSeparator();
  taskMenu_->addAction(actions_["actRefresh"]);
  viewMenu_ = new QMenu(this);
  viewMenu_->setObjectName("pmView");
  for (const char* n : {"actNewTask", "actRefresh"}) viewMenu_->addAction(actions_[n]);

  connect(actions_["actRefresh"], &QAction::triggered, this, &TTaskListForm::RefreshList);
  connect(actions_["actProperties"], &QAction::triggered, this, &TTaskListForm::Properties);
  // New Task presets the running program's own file as the application; when that path cannot be
  // found, the error is shown and the wizard does not open.
  connect(actions_["actNewTask"], &QAction::triggered, this, [this] {
    std::string own;
    try {
      own = RunningProgramPath();
    } catch (const Error& e) {
      ShowError(Q(e.what()));
      return;
    }
    NewTaskFor(own);
  });
  connect(actions_["actRun"], &QAction::triggered, this, &TTaskListForm::RunSelected);
  connect(actions_["actDelete"], &QAction::triggered, this, &TTaskListForm::DeleteSelected);
  connect(actions_["actClose"], &QAction::triggered, this, &QDialog::accept);
  connect(list_, &QTreeWidget::itemSelectionChanged, this, &TTaskListForm::UpdateActions);
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { Properties(); });
  // The actions are updated before the menu shows. A click with nothing selected offers New Task
  // and Refresh instead of the task actions.
  connect(list_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    UpdateActions();
    QMenu* menu = list_->selectedItems().isEmpty() ? viewMenu_ : taskMenu_;
    menu->popup(list_->viewport()->mapToGlobal(at));
  });

  resize(760, 360);
  KeepWindowGeometry(*this);
  // Fills the list at once, which needs list_, header_, warning_ and the actions to exist already.
  RefreshList();
}

QAction* TTaskListForm::Action(const std::string& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}

void TTaskListForm::ShowError(const QString& text) {
  QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
  box.setObjectName("msgTaskList");
  box.exec();
}

void TTaskListForm::FillRow(QTreeWidgetItem* row, const TScheduledTask& task) {
  const DateTime now = NowLocal();
  row->setText(0, Q(task.Name));
  // SelectedNames and DeleteSelected match the name kept here against the scheduler, not the text
  // shown in the column.
  row->setData(0, Qt::UserRole, Q(task.Name));
  row->setIcon(0, QFileIconProvider().icon(QFileInfo(Q(task.Application))));
  row->setText(1, Q(task.LineChanged ? "Changed by hand in the crontab" : TriggerText(task.Trigger)));
  // No next run time is shown for a disabled task or for one whose line was changed by hand;
  // column 1 then shows that note instead of the trigger.
  row->setText(2, Q(RunTimeText(task.Enabled && !task.LineChanged ? NextRunTime(task.Trigger, now) : std::nullopt)));
  // Cron keeps no record of past runs.
  row->setText(3, Q(RunTimeText(std::nullopt)));
  row->setText(4, Q(TaskStatusText(TaskStatus(task, now))));
  row->setText(5, Q(task.Creator));
  row->setToolTip(0, Q(task.Comment));
}

void TTaskListForm::RefreshList() {
  list_->clear();
  header_->setText(Q(" Scheduled tasks on " + scheduler_.TargetComputer()));
  QStringList warnings;
  // The daemon check is separate from reading the crontab, so both warnings can show together, one
  // per line.
  if (!CronDaemonRunning(procRoot_))
    warnings << "No cron daemon runs on this computer: the tasks below will not start until one runs "
                "(install and start the cron service).";
  try {
    scheduler_.Refresh();
    // When Refresh or a row fill throws, the rows added so far stay and the message is shown under
    // the header.
    for (const TScheduledTask& task : scheduler_.Tasks()) FillRow(new QTreeWidgetItem(list_), task);
  } catch (const Error& e) {
    warnings << Q(e.what());
  }
  warning_->setText(warnings.join("\n"));
  warning_->setVisible(!warnings.isEmpty());
  // Column 5, Creator, is the stretched last section, so only the first five columns are fitted to
  // their contents.
  for (int c = 0; c < 5; ++c) list_->resizeColumnToContents(c);
  UpdateActions();
}

std::vector<std::string> TTaskListForm::SelectedNames() const {
  // selectedItems() follows the order of selection, so the names are sorted by row index to come
  // out top to bottom: selecting row 3 and then row 1 gives the name from row 1 first.
  std::vector<std::pair<int, std::string>> rows;
  for (QTreeWidgetItem* item : list_->selectedItems())
    rows.push_back({list_->indexOfTopLevelItem(item), item->data(0, Qt::UserRole).toString().toStdString()});
  std::sort(rows.begin(), rows.end());
  std::vector<std::string> names;
  for (auto& r : rows) names.push_back(r.second);
  return names;
}

void TTaskListForm::UpdateActions() {
  const int n = static_cast<int>(list_->selectedItems().size());
  actions_["actProperties"]->setEnabled(n == 1);
  actions_["actRun"]->setEnabled(n > 0);
  actions_["actDelete"]->setEnabled(n > 0);
}

void TTaskListForm::Properties() {
  const auto names = SelectedNames();
  if (names.size() != 1) return;
  const TScheduledTask* task = scheduler_.Find(names[0]);
  if (!task) return;
  TPropsDlg dlg(scheduler_, *task, this);
  // The selected row is the edited one, since Properties runs only with exactly one selection. The
  // task is looked up again under the edited name, so a rename still updates that row; when either
  // lookup fails, or the dialog was cancelled, the whole list is reloaded.
  if (dlg.exec() == QDialog::Accepted) {
    // Only that row changes (its name may have too).
    QTreeWidgetItem* row = list_->selectedItems().value(0);
    const TScheduledTask* saved = scheduler_.Find(dlg.Edited().Name);
    if (row && saved) {
      FillRow(row, *saved);
      return;
    }
  }
  RefreshList();
}

void TTaskListForm::RunSelected() {
  QStringList failed;
  for (const std::string& name : SelectedNames()) {
    try {
      scheduler_.Run(name);
    } catch (const Error& e) {
      failed << Q(e.what());
    }
  }
  if (!failed.isEmpty()) ShowError(failed.join("\n"));
}

void TTaskListForm::DeleteSelected() {
  const auto names = SelectedNames();
  if (names.empty()) return;
  QMessageBox box(QMessageBox::Warning, windowTitle(), "Are you sure you want to delete the selected task(s)?",
                  QMessageBox::Yes | QMessageBox::No, this);
  box.setObjectName("msgDeleteTasks");
  box.setDefaultButton(QMessageBox::No);
  if (box.exec() != QMessageBox::Yes) return;
  // From the last to the first; a task that cannot be deleted does not stop the others, and
  // is named afterwards.
  QStringList failed;
  // A row is removed only after its task was deleted, so a failed deletion keeps its row. Every
  // row with that name is removed, scanning from the bottom so that takeTopLevelItem does not
  // shift rows that have not been checked yet.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    try {
      scheduler_.Delete(*it);
      for (int i = list_->topLevelItemCount() - 1; i >= 0; --i)
        if (list_->topLevelItem(i)->data(0, Qt::UserRole).toString().toStdString() == *it) delete list_->takeTopLevelItem(i);
    } catch (const Error& e) {
      failed << Q(e.what());
    }
  }
  UpdateActions();
  if (!failed.isEmpty()) ShowError(failed.join("\n"));
}

bool TTaskListForm::NewTaskFor(const std::string& application) {
  const bool done = RunNewTaskWizard(scheduler_, application, this);
  // A cancelled wizard leaves the list as it was.
  if (done) RefreshList();
  return done;
}

}  // namespace veltrastor::ui
