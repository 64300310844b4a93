/*
 * Runs a four-page wizard on a stacked widget: Back and Next move between pages, and UpdateButtons
 * runs on every page change and relevant edit, so Next is enabled only when the page is filled in.
 * Leaving the name page builds the task from the first page's fields and a fresh trigger, or
 * starts from a copy of an existing task to replace. Leaving the trigger page takes the edited
 * trigger and checks that a cron line can be made from it; Finish saves through the scheduler.
 * task_ carries the task in progress between pages and is discarded when the user goes back to the
 * name page.
 */
#include "ui/tasks/NewTaskWizard.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/Errors.h"
#include "session/BatchFile.h"
#include "ui/QtText.h"
#include "ui/tasks/TaskScreens.h"
#include "ui/tasks/TriggerEditor.h"

namespace veltrastor::ui {

namespace {
// Indexed by page number, in the same order as the pages are added to the stack below.
const char* const kPageTitles[] = {"Custom Data", "Task Name", "Trigger Details", "Finish"};
// The schedule list: cron runs these; the kind of each entry.
const char* const kScheduleTexts[] = {"One time only", "Daily", "Weekly", "Monthly", "Wen my computer starts"};
// Parallel to kScheduleTexts: the selected list row picks the trigger kind at the same index.
const TTriggerKind kScheduleKinds[] = {TTriggerKind::OneTime, TTriggerKind::Daily, TTriggerKind::Weekly,
                                       TTriggerKind::MonthlyDate, TTriggerKind::AtStartup};

}  // namespace

TNewTaskWizard::TNewTaskWizard(TTaskScheduler& scheduler, const std::string& application,
                               const std::string& ownProgram, QWidget* parent)
    : QDialog(parent), scheduler_(scheduler), ownProgram_(ownProgram) {
  setObjectName("NewTaskWizard");
  setWindowTitle("Scheduled task wizard");
  auto* layout = new QVBoxLayout(this);
  pageTitle_ = new QLabel(this);
  pageTitle_->setObjectName("lblPageTitle");
  QFont f = pageTitle_->font();
  f.setBold(true);
  pageTitle_->setFont(f);
  layout->addWidget(pageTitle_);
  pages_ = new QStackedWidget(this);
  pages_->setObjectName("pgcWizard");
  layout->addWidget(pages_, 1);

  // Custom Data.
  auto* custom = new QWidget(pages_);
  custom->setObjectName("pgCustomData");
  auto* cf = new QFormLayout(custom);
  application_ = new QLineEdit(Q(application), custom);
  application_->setObjectName("edtApplicationName");
  auto* browse = new QPushButton("&Browse...", custom);
  browse->setObjectName("btnBrowse");
  auto* appRow = new QHBoxLayout;
  appRow->addWidget(application_, 1);
  appRow->addWidget(browse);
  auto* appLabel = new QLabel("&Application:", custom);
  appLabel->setBuddy(application_);
  cf->addRow(appLabel, appRow);
  parameters_ = new QLineEdit(custom);
  parameters_->setObjectName("edtParameters");
  parameters_->setToolTip("Words for sh: quote a value with blanks in single quotes");
  workDir_ = new QLineEdit(custom);
  workDir_->setObjectName("edtWorkDir");
  creator_ = new QLineEdit(Q(CurrentUserName()), custom);
  creator_->setObjectName("edtCreator");
  comments_ = new QPlainTextEdit(custom);
  comments_->setObjectName("mmoComments");
  comments_->setPlaceholderText("Type your comments here...");
  comments_->setTabChangesFocus(true);
  // Each label is made the buddy of its field, so Alt with the marked letter moves focus to that
  // field.
  const std::pair<const char*, QWidget*> rows[] = {
      {"&Parameters:", parameters_}, {"&Work Dir:", workDir_}, {"&Creator:", creator_}, {"C&omments:", comments_}};
  for (const auto& [text, w] : rows) {
    auto* l = new QLabel(text, custom);
    l->setBuddy(w);
    cf->addRow(l, w);
  }
  pages_->addWidget(custom);
  connect(browse, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, "Application", application_->text(),
                                                      "Scripts (*.sh);;All Files (*)");
    if (!file.isEmpty()) application_->setText(file);
  });

  // Task Name.
  auto* namePage = new QWidget(pages_);
  namePage->setObjectName("pgTaskName");
  auto* nl = new QVBoxLayout(namePage);
  auto* nameLabel = new QLabel("Type a &name for this task:", namePage);
  name_ = new QLineEdit(namePage);
  name_->setObjectName("edtTaskName");
  nameLabel->setBuddy(name_);
  auto* scheduleLabel = new QLabel("Perform this task:", namePage);
  schedule_ = new QListWidget(namePage);
  schedule_->setObjectName("lbSchedule");
  schedule_->setAccessibleName("Perform this task");
  for (const char* t : kScheduleTexts) schedule_->addItem(t);
  schedule_->setCurrentRow(0);
  scheduleLabel->setBuddy(schedule_);
  nl->addWidget(nameLabel);
  nl->addWidget(name_);
  nl->addWidget(scheduleLabel);
  nl->addWidget(schedule_, 1);
  pages_->addWidget(namePage);
  // Every change that can affect whether Next is allowed re-runs UpdateButtons: the task name, the
  // selected schedule row and the trigger editor.
  connect(name_, &QLineEdit::textChanged, this, &TNewTaskWizard::UpdateButtons);
  connect(schedule_, &QListWidget::currentRowChanged, this, &TNewTaskWizard::UpdateButtons);

  // Trigger Details.
  trigger_ = new TTriggerEditor(pages_);
  trigger_->setObjectName("pgTriggerDetails");
  pages_->addWidget(trigger_);
  connect(trigger_, &TTriggerEditor::Changed, this, &TNewTaskWizard::UpdateButtons);

  // Finish.
  auto* finish = new QWidget(pages_);
  finish->setObjectName("pgFinish");
  auto* fl = new QVBoxLayout(finish);
  fl->addWidget(new QLabel("You have successfully scheduled the following task:", finish));
  finishName_ = new QLabel(finish);
  finishName_->setObjectName("lblFinishTaskName");
  finishName_->setFont(f);
  finishTrigger_ = new QLabel(finish);
  finishTrigger_->setObjectName("lblFinishTrigger");
  finishTrigger_->setWordWrap(true);
  fl->addWidget(finishName_);
  fl->addWidget(finishTrigger_);
  fl->addStretch(1);
  pages_->addWidget(finish);

  auto* buttons = new QHBoxLayout;
  back_ = new QPushButton("< &Back", this);
  back_->setObjectName("btnBack");
  next_ = new QPushButton("&Next >", this);
  next_->setObjectName("btnNext");
  next_->setDefault(true);
  cancel_ = new QPushButton("Cancel", this);
  cancel_->setObjectName("btnCancel");
  buttons->addStretch(1);
  buttons->addWidget(back_);
  buttons->addWidget(next_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(back_, &QPushButton::clicked, this, &TNewTaskWizard::Back);
  connect(next_, &QPushButton::clicked, this, &TNewTaskWizard::Next);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  resize(560, 420);
  KeepWindowGeometry(*this);
  // ShowPage also sets the title and the buttons, so the wizard opens on Custom Data with Back
  // disabled.
  ShowPage(0);
}

int TNewTaskWizard::Page() const { return pages_->currentIndex(); }

void TNewTaskWizard::ShowPage(int page) {
  pages_->setCurrentIndex(page);
  pageTitle_->setText(kPageTitles[page]);
  // The name page is the only one whose field gets the focus on arrival.
  if (page == 1) name_->setFocus();
  UpdateButtons();
}

TTriggerKind TNewTaskWizard::ChosenKind() const {
  const int row = schedule_->currentRow();
  // A row outside the five entries, such as -1 when nothing is selected, falls back to a one-time
  // trigger.
  return row >= 0 && row < 5 ? kScheduleKinds[row] : TTriggerKind::OneTime;
}

void TNewTaskWizard::UpdateButtons() {
  const int page = Page();
  back_->setEnabled(page > 0);
  // On the last page Next becomes Finish; pages 0 and 3 always allow it, page 1 needs a selected
  // schedule and a name that is not blank after trimming, and page 2 needs a complete trigger.
  next_->setText(page == 3 ? "&Finish" : "&Next >");
  bool enabled = true;
  if (page == 1) enabled = schedule_->currentRow() >= 0 && !name_->text().trimmed().isEmpty();
  if (page == 2) enabled = trigger_->IsComplete();
  next_->setEnabled(enabled);
}

void TNewTaskWizard::Fail(const QString& text) {
  QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
  box.setObjectName("msgTaskWizard");
  box.exec();
}

bool TNewTaskWizard::LeaveTaskName() {
  const std::string name = S(name_->text().trimmed());
  // A task is built only when none is in progress; replacing_ keeps the old name only when the
  // user agrees to replace an existing task.
  if (!task_) {
    replacing_.clear();
    TScheduledTask task;
    if (const TScheduledTask* existing = scheduler_.Find(name)) {
      QMessageBox box(QMessageBox::Question, windowTitle(),
                      QString("A task with the name %1 already exists.  Do you want to replace it?").arg(Q(name)),
                      QMessageBox::Yes | QMessageBox::No, this);
      box.setObjectName("msgReplaceTask");
      box.setDefaultButton(QMessageBox::No);
      // No is the default answer, and declining keeps the wizard on the name page.
      if (box.exec() != QMessageBox::Yes) return false;
      // The fields set below then overwrite the name, application, parameters, folder, comment,
      // creator and trigger of the copy.
      task = *existing;  // keeps its other settings
      task.LineChanged = false;
      replacing_ = name;
    }
    task.Name = name;
    task_ = task;
  }
  TScheduledTask& t = *task_;
  t.Application = S(application_->text().trimmed());
  t.Parameters = S(parameters_->text());
  // When the task starts this program itself, the quoted task name is appended as the last
  // parameter, after a space when other parameters exist; an empty ownProgram_ turns this off.
  if (!ownProgram_.empty() && t.Application == ownProgram_)
    t.Parameters = (t.Parameters.empty() ? "" : t.Parameters + " ") + ShellQuote(name);
  t.WorkingDirectory = S(workDir_->text().trimmed());
  t.Comment = S(comments_->toPlainText());
  t.Creator = S(creator_->text().trimmed());
  // One new trigger of the chosen kind, beginning today (a replaced task's old one goes).
  TTaskTrigger trigger;
  const QDate today = QDate::currentDate();
  trigger.Year = today.year();
  trigger.Month = today.month();
  trigger.Day = today.day();
  const QTime now = QTime::currentTime();
  trigger.Hour = now.hour();
  trigger.Minute = now.minute();
  trigger.Kind = ChosenKind();
  t.Trigger = trigger;
  // The editor gets the same trigger, so the details page opens on the chosen kind at today's date
  // and the current hour and minute.
  trigger_->SetTrigger(trigger);
  return true;
}

bool TNewTaskWizard::LeaveTriggerDetails() {
  // task_ is always set here because page 2 is reached only through LeaveTaskName. The cron line
  // itself is discarded: it is built so that a trigger it cannot express is reported now and the
  // wizard stays on page 2.
  task_->Trigger = trigger_->Trigger();
  try {
    (void)TaskCronLine(*task_);
  } catch (const Error& e) {
    Fail(Q(e.what()));
    return false;
  }
  return true;
}

bool TNewTaskWizard::FinishTask() {
  try {
    // replacing_ is empty for a new name and holds the replaced task's name otherwise; on an error
    // the message is shown and the Finish page stays open.
    scheduler_.Save(*task_, replacing_);
  } catch (const Error& e) {
    Fail(Q(e.what()));
    return false;
  }
  return true;
}

void TNewTaskWizard::Next() {
  switch (Page()) {
    case 0:
      ShowPage(1);
      break;
    case 1:
      if (!LeaveTaskName()) return;
      // A start-up task has no details to choose.
      if (task_->Trigger.Kind == TTriggerKind::AtStartup) {
        finishName_->setText(Q(task_->Name));
        finishTrigger_->setText(Q(TriggerText(task_->Trigger)));
        ShowPage(3);
      } else {
        ShowPage(2);
      }
      break;
    case 2:
      if (!LeaveTriggerDetails()) return;
      finishName_->setText(Q(task_->Name));
      finishTrigger_->setText(Q(TriggerText(task_->Trigger)));
      ShowPage(3);
      break;
    case 3:
      // Only a successful save closes the wizard as accepted.
      if (FinishTask()) accept();
      break;
  }
}

void TNewTaskWizard::Back() {
  switch (Page()) {
    case 1:
      ShowPage(0);
      break;
    case 2:
      // Going back from the details discards the task being built.
      task_.reset();
      ShowPage(1);
      break;
    case 3:
      // A start-up task skipped the details page, so Back returns to the name page and drops the
      // task; any other kind goes back to the details page with the task kept.
      if (task_ && task_->Trigger.Kind == TTriggerKind::AtStartup) {
        task_.reset();
        ShowPage(1);
      } else {
        ShowPage(2);
      }
      break;
  }
}

bool RunNewTaskWizard(TTaskScheduler& scheduler, const std::string& application, QWidget* parent) {
  std::string own;
  try {
    // A failure to find the running program is ignored and leaves own empty, which turns off
    // adding the task name as a parameter in this wizard.
    own = RunningProgramPath();
  } catch (const Error&) {
  }
  TNewTaskWizard wizard(scheduler, application, own, parent);
  return wizard.exec() == QDialog::Accepted;
}

}  // namespace veltrastor::ui
