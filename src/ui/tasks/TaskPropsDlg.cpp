/*
 * Edits one scheduled task on four tabs: the command and its settings, the schedule, a preview of
 * the resulting crontab lines, and the task name. The dialog keeps a copy of the task as it was
 * loaded; Edited lays the current field values over that copy, and both the preview and Ok work
 * from it. Ok saves under the loaded name, so a renamed task replaces its old entry, and the
 * dialog closes only when the save succeeded.
 */
#include "ui/tasks/TaskPropsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/Errors.h"
#include "ui/QtText.h"
#include "ui/tasks/TaskScreens.h"
#include "ui/tasks/TriggerEditor.h"

namespace veltrastor::ui {

namespace {
// These captions are picked by index. The combo box takes indexes 0, 1, 2, 3 and 5, so its entries
// are Once, Daily, Weekly, Monthly and At system startup.
const char* const kKinds[] = {"Once", "Daily", "Weekly", "Monthly", "Monthly", "At system startup"};
// This table is indexed by combo position, not by kKinds: position 3 gives MonthlyDate and
// position 4 gives AtStartup.
const TTriggerKind kKindOfIndex[] = {TTriggerKind::OneTime, TTriggerKind::Daily, TTriggerKind::Weekly,
                                     TTriggerKind::MonthlyDate, TTriggerKind::AtStartup};
// Maps a trigger kind to its combo position. Both monthly kinds share position 3, so a MonthlyDow
// trigger shows as "Monthly".
int IndexOfKind(TTriggerKind k) {
  switch (k) {
    case TTriggerKind::OneTime: return 0;
    case TTriggerKind::Daily: return 1;
    case TTriggerKind::Weekly: return 2;
    case TTriggerKind::MonthlyDate:
    case TTriggerKind::MonthlyDow: return 3;
    case TTriggerKind::AtStartup: return 4;
  }
  // Not reached for the listed kinds; any other value shows as Once.
  return 0;
}
}  // namespace

TPropsDlg::TPropsDlg(TTaskScheduler& scheduler, const TScheduledTask& task, QWidget* parent)
    : QDialog(parent), scheduler_(scheduler), task_(task) {
  setObjectName("PropsDlg");
  setWindowTitle(Q(task.Name) + " Properties");
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("pgcProps");

  auto* taskTab = new QWidget(tabs_);
  taskTab->setObjectName("tsTask");
  auto* tf = new QFormLayout(taskTab);
  application_ = new QLineEdit(Q(task.Application), taskTab);
  application_->setObjectName("edtApplicationName");
  parameters_ = new QLineEdit(Q(task.Parameters), taskTab);
  parameters_->setObjectName("edtParameters");
  workDir_ = new QLineEdit(Q(task.WorkingDirectory), taskTab);
  workDir_->setObjectName("edtWorkDir");
  comments_ = new QPlainTextEdit(Q(task.Comment), taskTab);
  comments_->setObjectName("mmoComments");
  comments_->setTabChangesFocus(true);
  creator_ = new QLineEdit(Q(task.Creator), taskTab);
  creator_->setObjectName("edtCreator");
  const std::pair<const char*, QWidget*> rows[] = {{"R&un:", application_},   {"&Parameters:", parameters_},
                                                   {"&Start in:", workDir_},   {"C&omments:", comments_},
                                                   {"C&reator:", creator_}};
  for (const auto& [text, w] : rows) {
    auto* l = new QLabel(text, taskTab);
    l->setBuddy(w);
    tf->addRow(l, w);
  }
  enabled_ = new QCheckBox("&Enabled (scheduled task runs at specified time)", taskTab);
  enabled_->setObjectName("chkEnabled");
  enabled_->setChecked(task.Enabled);
  tf->addRow(enabled_);
  tabs_->addTab(taskTab, "Task");

  auto* scheduleTab = new QWidget(tabs_);
  scheduleTab->setObjectName("tsSchedule");
  auto* sl = new QVBoxLayout(scheduleTab);
  auto* kind = new QComboBox(scheduleTab);
  kind->setObjectName("cbbScheduleTask");
  kind->setAccessibleName("Schedule Task");
  for (int i : {0, 1, 2, 3, 5}) kind->addItem(kKinds[i]);
  auto* kindLabel = new QLabel("S&chedule Task:", scheduleTab);
  kindLabel->setBuddy(kind);
  sl->addWidget(kindLabel);
  sl->addWidget(kind);
  trigger_ = new TTriggerEditor(scheduleTab);
  // The trigger is loaded and the index set before the signal below is connected, so the initial
  // selection does not call SetKind; otherwise position 3 would hand a MonthlyDow trigger
  // MonthlyDate.
  trigger_->SetTrigger(task.Trigger);
  kind->setCurrentIndex(IndexOfKind(task.Trigger.Kind));
  sl->addWidget(trigger_, 1);
  tabs_->addTab(scheduleTab, "Schedule");
  connect(kind, &QComboBox::currentIndexChanged, this, [this](int i) { trigger_->SetKind(kKindOfIndex[i]); });

  auto* settingsTab = new QWidget(tabs_);
  settingsTab->setObjectName("tsSettings");
  auto* stl = new QVBoxLayout(settingsTab);
  auto* lineLabel = new QLabel("The task's line in your crontab:", settingsTab);
  cronLine_ = new QPlainTextEdit(settingsTab);
  cronLine_->setObjectName("mmoCronLine");
  cronLine_->setReadOnly(true);
  lineLabel->setBuddy(cronLine_);
  stl->addWidget(lineLabel);
  stl->addWidget(cronLine_, 1);
  tabs_->addTab(settingsTab, "Settings");

  auto* customTab = new QWidget(tabs_);
  customTab->setObjectName("tsCustom");
  auto* cf = new QFormLayout(customTab);
  name_ = new QLineEdit(Q(task.Name), customTab);
  name_->setObjectName("edtTaskName");
  auto* nameLabel = new QLabel("&Name:", customTab);
  nameLabel->setBuddy(name_);
  cf->addRow(nameLabel, name_);
  tabs_->addTab(customTab, "Custom");

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName("bbProps");
  buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, &TPropsDlg::Ok);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tabs_, 1);
  layout->addWidget(buttons);
  // The preview is rebuilt on every tab switch, so edits on the Task or Custom tab appear when
  // Settings is opened, and on every trigger change.
  connect(tabs_, &QTabWidget::currentChanged, this, &TPropsDlg::ShowCronLine);
  connect(trigger_, &TTriggerEditor::Changed, this, &TPropsDlg::ShowCronLine);
  ShowCronLine();
  resize(560, 440);
  KeepWindowGeometry(*this);
}

TScheduledTask TPropsDlg::Edited() const {
  TScheduledTask t = task_;
  // Starting from the loaded copy keeps any fields this dialog does not show. Name, paths and
  // creator are trimmed; parameters and comments are kept as typed.
  t.Name = S(name_->text().trimmed());
  t.Application = S(application_->text().trimmed());
  t.Parameters = S(parameters_->text());
  t.WorkingDirectory = S(workDir_->text().trimmed());
  t.Comment = S(comments_->toPlainText());
  t.Creator = S(creator_->text().trimmed());
  t.Enabled = enabled_->isChecked();
  t.Trigger = trigger_->Trigger();
  // Saving from this dialog writes the line from these fields, so the task is no longer marked as
  // changed by hand.
  t.LineChanged = false;
  return t;
}

void TPropsDlg::ShowCronLine() {
  const TScheduledTask t = Edited();
  try {
    // Shows the marker line, then the cron line, which starts with '#' when the task is disabled;
    // when building either line throws Error, its message takes the preview's place.
    cronLine_->setPlainText(Q(TaskMarkerLine(t) + "\n" + (t.Enabled ? "" : "#") + TaskCronLine(t)));
  } catch (const Error& e) {
    cronLine_->setPlainText(Q(e.what()));
  }
}

void TPropsDlg::Ok() {
  try {
    // The old name picks the entry to replace. On failure the message is shown and the dialog
    // stays open with the edits intact.
    scheduler_.Save(Edited(), task_.Name);
  } catch (const Error& e) {
    QMessageBox box(QMessageBox::Warning, windowTitle(), Q(e.what()), QMessageBox::Ok, this);
    box.setObjectName("msgTaskProps");
    box.exec();
    return;
  }
  accept();
}

}  // namespace veltrastor::ui
