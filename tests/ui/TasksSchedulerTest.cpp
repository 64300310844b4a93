// The "Task Scheduler" window, its wizard and the properties dialog, driven through their
// widgets over a fake crontab that also holds the user's own lines: the list's columns and
// header, the word about a missing cron daemon, action states, deleting three tasks of which
// one cannot go, a name that is taken, the pages' "&Next >" rules, Cancel, disabling through
// the properties and running a task now. After every change the table is compared line by line.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/Crontab.h"
#include "session/ScheduledTasks.h"
#include "session/ScheduledTasksTestSupport.h"
#include "support/TestSupport.h"
#include "ui/TasksTestSupport.h"
#include "ui/tasks/NewTaskWizard.h"
#include "ui/tasks/TaskListForm.h"

namespace veltrastor::ui {
namespace {

namespace fs = std::filesystem;
using test::AnswerBox;
using test::ClickAction;
using test::ClickButton;
using test::ReadWholeFile;
using test::TempDir;
using test::WhenModal;
using test::WriteWholeFile;

// The user's own lines: an environment line, a comment and a job. With "# the end of mine"
// appended after the tasks, they make up foreign_.
const std::string kMine = "MAILTO=me\n# my own job\n0 4 * * * /usr/local/bin/backup --all\n";

// Every task built here runs at 01:00 on 2026-01-01, and only the kind differs. In WeekDays, bit 1
// (0b10) is Monday and bit 5 is Friday, as the wizard test below expects.
TScheduledTask Task(const std::string& name, const std::string& app, TTriggerKind kind = TTriggerKind::Daily) {
  TScheduledTask t;
  t.Trigger.WeekDays = 0b10;  // Monday, for the weekly ones
  t.Name = name;
  t.Application = app;
  t.Creator = "tester";
  t.Trigger.Kind = kind;
  t.Trigger.Hour = 1;
  t.Trigger.Year = 2026;
  t.Trigger.Month = 1;
  t.Trigger.Day = 1;
  return t;
}

class TaskSchedulerWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteWholeFile(dir_.File("job.sh"), "#!/bin/sh\n: >'" + dir_.File("ran") + "'\n");
    fs::permissions(dir_.File("job.sh"), fs::perms::owner_all);
    std::string table = kMine;
    for (const TScheduledTask& t : tasks_) table += TaskMarkerLine(t) + "\n" + TaskCronLine(t) + "\n";
    table += "# the end of mine\n";
    WriteWholeFile(dir_.File("table"), table);
    // A process folder whose one process, 1, is named bash, so the list form finds no cron daemon
    // there.
    fs::create_directories(noCron_.Path() / "1");
    WriteWholeFile((noCron_.Path() / "1" / "comm").string(), "bash\n");
  }
  std::vector<std::string> Lines() const { return SplitCrontabLines(ReadWholeFile(dir_.File("table"))); }
  // The lines that are not the program's tasks.
  std::vector<std::string> Foreign() const {
    std::vector<std::string> out;
    auto lines = Lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (ParseTaskMarker(lines[i])) {
        ++i;
        continue;
      }
      out.push_back(lines[i]);
    }
    return out;
  }
  QTreeWidget* List(TTaskListForm& f) { return f.findChild<QTreeWidget*>("lvTasks"); }
  // Clears the selection, then Ctrl-clicks each row's centre, so the rows add up. An empty list
  // leaves nothing selected.
  void Select(TTaskListForm& f, std::initializer_list<int> rows) {
    auto* list = List(f);
    list->clearSelection();
    for (int r : rows) {
      QRect rect = list->visualItemRect(list->topLevelItem(r));
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rect.center());
    }
  }

  TempDir dir_;
  TempDir noCron_;
  // Declared after dir_ and before tasks_. Members are built in declaration order, so the fake
  // crontab is made inside an existing folder and tasks_ can use dir_ too.
  test::ScopedEnv env_{kCrontabCommandEnv, test::MakeFakeCrontab(dir_)};
  // alpha (daily) and bravo (one time) run job.sh. charlie (weekly) names an application that does
  // not exist, for the run error.
  std::vector<TScheduledTask> tasks_ = {Task("alpha", dir_.File("job.sh")),
                                        Task("bravo", dir_.File("job.sh"), TTriggerKind::OneTime),
                                        Task("charlie", "/opt/none.sh", TTriggerKind::Weekly)};
  // The own lines exactly as every test must find them again, in order.
  const std::vector<std::string> foreign_ = {"MAILTO=me", "# my own job", "0 4 * * * /usr/local/bin/backup --all",
                                             "# the end of mine"};
};

// The form takes the folder it scans for processes. bravo, one time at a fixed moment, is expected
// to show "Never" twice and "No more runs". Daily alpha is expected to have a next run and be
// Ready.
TEST_F(TaskSchedulerWindowTest, ListsTheTasksAndSaysWhenNoCronDaemonRuns) {
  TTaskListForm form(nullptr, noCron_.Path().string());
  form.show();
  EXPECT_EQ(form.windowTitle(), "Task Scheduler");
  EXPECT_EQ(form.findChild<QLabel*>("pnlHeader")->text().toStdString(),
            " Scheduled tasks on " + form.Scheduler().TargetComputer());
  auto* warning = form.findChild<QLabel*>("lblWarning");
  EXPECT_TRUE(warning->isVisible());
  EXPECT_TRUE(warning->text().startsWith("No cron daemon runs on this computer")) << warning->text().toStdString();
  auto* list = List(form);
  ASSERT_EQ(list->topLevelItemCount(), 3);
  const QStringList header = {"Name", "Schedule", "Next Run Time", "Last Run Time", "Status", "Creator"};
  for (int c = 0; c < 6; ++c) EXPECT_EQ(list->headerItem()->text(c), header[c]);
  QTreeWidgetItem* bravo = list->topLevelItem(1);
  EXPECT_EQ(bravo->text(0), "bravo");
  EXPECT_EQ(bravo->text(1), "At 01:00 on 2026-01-01");
  EXPECT_EQ(bravo->text(2), "Never");
  EXPECT_EQ(bravo->text(3), "Never");
  EXPECT_EQ(bravo->text(4), "No more runs");
  EXPECT_EQ(bravo->text(5), "tester");
  EXPECT_EQ(list->topLevelItem(0)->text(4), "Ready");
  EXPECT_NE(list->topLevelItem(0)->text(2), "Never");

  // With a cron daemon among the processes the warning goes.
  TempDir proc;
  // A second process folder, where process 7 is named cron, so the warning hides.
  fs::create_directories(proc.Path() / "7");
  WriteWholeFile((proc.Path() / "7" / "comm").string(), "cron\n");
  TTaskListForm withCron(nullptr, proc.Path().string());
  withCron.show();
  EXPECT_FALSE(withCron.findChild<QLabel*>("lblWarning")->isVisible());
}

TEST_F(TaskSchedulerWindowTest, ActionStatesFollowTheSelection) {
  TTaskListForm form(nullptr, noCron_.Path().string());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  struct Case {
    std::initializer_list<int> rows;
    bool properties, run, remove;
  } cases[] = {{{}, false, false, false}, {{0}, true, true, true}, {{0, 2}, false, true, true}};
  for (const auto& c : cases) {
    Select(form, c.rows);
    EXPECT_EQ(form.Action("actProperties")->isEnabled(), c.properties);
    EXPECT_EQ(form.Action("actRun")->isEnabled(), c.run);
    EXPECT_EQ(form.Action("actDelete")->isEnabled(), c.remove);
    EXPECT_TRUE(form.Action("actRefresh")->isEnabled());
    EXPECT_TRUE(form.Action("actNewTask")->isEnabled());
  }
  EXPECT_EQ(form.Action("actDelete")->statusTip(), "Deletes the seleceted task(s)");
}

TEST_F(TaskSchedulerWindowTest, DeletingThreeOfWhichOneCannotGoRemovesTheOtherTwo) {
  TTaskListForm form(nullptr, noCron_.Path().string());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  Select(form, {0, 1, 2});
  // "No" first: nothing happens.
  QString asked;
  // Answering No leaves all three rows.
  AnswerBox("msgDeleteTasks", QMessageBox::No, &asked);
  ClickAction(&form, "actDelete");
  EXPECT_EQ(asked, "Are you sure you want to delete the selected task(s)?");
  EXPECT_EQ(List(form)->topLevelItemCount(), 3);

  // The crontab refuses any table without bravo.
  WriteWholeFile(dir_.File("refuse-without"), "name=bravo;");
  QString failed;
  // Yes, without keeping the question's text.
  AnswerBox("msgDeleteTasks", QMessageBox::Yes);
  // The failure box follows the confirmation; its text is kept and it is closed with OK.
  WhenModal("msgTaskList", [&](QWidget* w) {
    failed = qobject_cast<QMessageBox*>(w)->text();
    QTest::mouseClick(qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok), Qt::LeftButton);
  });
  ClickAction(&form, "actDelete");
  // alpha and charlie go while bravo's removal is refused, leaving one row, and the user's lines
  // are untouched.
  ASSERT_EQ(List(form)->topLevelItemCount(), 1);
  EXPECT_EQ(List(form)->topLevelItem(0)->text(0), "bravo");
  EXPECT_TRUE(failed.contains("crontab: refused; the crontab was left as it was.")) << failed.toStdString();
  EXPECT_EQ(Foreign(), foreign_);
  TTaskScheduler s;
  s.Refresh();
  ASSERT_EQ(s.Tasks().size(), 1u);
  // Equal to the built task: every field survived the round trip through the table.
  EXPECT_EQ(s.Tasks()[0], tasks_[1]);
}

TEST_F(TaskSchedulerWindowTest, ATakenNameAnsweredNoKeepsTheWizardOnTheNamePage) {
  TTaskScheduler s;
  s.Refresh();
  // alpha is disabled first, to show later that replacing it keeps that setting.
  s.SetEnabled("alpha", false);
  TNewTaskWizard wizard(s, dir_.File("job.sh"), "");
  wizard.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
  // Leaves the first page for the name page, page 1, where "&Next >" waits for a name.
  ClickButton(&wizard, "btnNext");
  auto* next = wizard.findChild<QPushButton*>("btnNext");
  EXPECT_FALSE(next->isEnabled()) << "no name yet";
  QTest::keyClicks(wizard.findChild<QLineEdit*>("edtTaskName"), "alpha");
  EXPECT_TRUE(next->isEnabled());
  QString asked;
  AnswerBox("msgReplaceTask", QMessageBox::No, &asked);
  ClickButton(&wizard, "btnNext");
  EXPECT_EQ(asked, "A task with the name alpha already exists.  Do you want to replace it?");
  // No to replacing stays on the name page and builds no task.
  EXPECT_EQ(wizard.Page(), 1);
  EXPECT_FALSE(wizard.Task().has_value());

  // "Yes" takes it: weekly on Friday; "&Next >" waits for a week day.
  auto* schedule = wizard.findChild<QListWidget*>("lbSchedule");
  // The third schedule entry, index 2, is the weekly one.
  QTest::mouseClick(schedule->viewport(), Qt::LeftButton, {}, schedule->visualItemRect(schedule->item(2)).center());
  AnswerBox("msgReplaceTask", QMessageBox::Yes);
  ClickButton(&wizard, "btnNext");
  ASSERT_EQ(wizard.Page(), 2);
  EXPECT_FALSE(next->isEnabled());
  test::ClickCheckBox(wizard.findChild<QCheckBox*>("chkFriday"));
  EXPECT_TRUE(next->isEnabled());
  ClickButton(&wizard, "btnNext");
  ASSERT_EQ(wizard.Page(), 3);
  EXPECT_EQ(next->text(), "&Finish");
  EXPECT_EQ(wizard.findChild<QLabel*>("lblFinishTaskName")->text(), "alpha");
  ClickButton(&wizard, "btnNext");
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
  s.Refresh();
  ASSERT_EQ(s.Tasks().size(), 3u);
  EXPECT_EQ(s.Tasks()[0].Name, "alpha");
  EXPECT_EQ(s.Tasks()[0].Trigger.Kind, TTriggerKind::Weekly);
  // Only Friday's bit, bit 5, is set.
  EXPECT_EQ(s.Tasks()[0].Trigger.WeekDays, 1u << 5);
  EXPECT_EQ(s.Tasks()[0].Creator, CurrentUserName()) << "the creator comes from the wizard's page";
  EXPECT_FALSE(s.Tasks()[0].Enabled) << "a replaced task keeps its other settings";
  EXPECT_EQ(Foreign(), foreign_);
}

TEST_F(TaskSchedulerWindowTest, CancelWritesNothingAndBackFromTheDetailsForgetsTheTask) {
  const std::string before = ReadWholeFile(dir_.File("table"));
  TTaskScheduler s;
  s.Refresh();
  // The wizard is given job.sh both as application and as the program's own file.
  TNewTaskWizard wizard(s, dir_.File("job.sh"), dir_.File("job.sh"));
  wizard.show();
  ClickButton(&wizard, "btnNext");
  QTest::keyClicks(wizard.findChild<QLineEdit*>("edtTaskName"), "delta echo");
  ClickButton(&wizard, "btnNext");
  ASSERT_TRUE(wizard.Task().has_value());
  // The program's own file gets the task name as its last word.
  EXPECT_EQ(wizard.Task()->Parameters, "'delta echo'");
  // Back from the details returns to page 1 and drops the task built on the way forward.
  ClickButton(&wizard, "btnBack");
  EXPECT_EQ(wizard.Page(), 1);
  EXPECT_FALSE(wizard.Task().has_value());
  ClickButton(&wizard, "btnCancel");
  EXPECT_EQ(wizard.result(), QDialog::Rejected);
  // Cancel leaves the table byte for byte as it was.
  EXPECT_EQ(ReadWholeFile(dir_.File("table")), before);
}

TEST_F(TaskSchedulerWindowTest, PropertiesDisableATaskAndRunStartsOneNow) {
  TTaskListForm form(nullptr, noCron_.Path().string());
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto* list = List(form);
  const QRect alpha = list->visualItemRect(list->topLevelItem(0));
  // Armed before the double click that opens the properties. Unticking Enabled and pressing OK
  // disables alpha.
  WhenModal("PropsDlg", [&](QWidget* dlg) {
    EXPECT_EQ(dlg->windowTitle(), "alpha Properties");
    test::ClickCheckBox(dlg->findChild<QCheckBox*>("chkEnabled"));
    ClickButton(dlg, "btnOK");
  });
  // The single click selects alpha; the double click then opens its properties.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, alpha.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, alpha.center());
  EXPECT_EQ(list->topLevelItem(0)->text(4), "Disabled");
  EXPECT_EQ(Lines()[4], "#" + TaskCronLine(tasks_[0]));
  EXPECT_EQ(Foreign(), foreign_);

  Select(form, {1});
  ClickAction(&form, "actRun");
  // The job runs apart from the test, so its file is awaited: up to 100 checks 50 ms apart, 5 s in
  // all.
  for (int i = 0; i < 100 && !fs::exists(dir_.File("ran")); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fs::exists(dir_.File("ran")));

  // A task whose application is gone says so.
  QString said;
  // charlie's application is missing, so Run answers with a message instead of starting it.
  AnswerBox("msgTaskList", QMessageBox::Ok, &said);
  Select(form, {2});
  ClickAction(&form, "actRun");
  EXPECT_EQ(said, "Cannot run task \"charlie\": the application \"/opt/none.sh\" does not exist.");
}

}  // namespace
}  // namespace veltrastor::ui
