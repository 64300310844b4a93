// Screenshots of the batch-file and scheduled-task windows: "Create Batch File", the start
// dialog with recent sessions, the task scheduler with tasks beside the user's own crontab
// lines (a fake crontab), the task wizard's name and weekly pages, and a task's properties,
// rendered by test::Render (ui/ScreenshotSupport.h).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "db/MysqlDBLogonOption.h"
#include "dbf/source/DBFDBLogonOption.h"
#include "platform/Crontab.h"
#include "platform/SettingsStore.h"
#include "session/BatchFile.h"
#include "session/SessionObjectFactory.h"
#include "session/ScheduledTasks.h"
#include "session/ScheduledTasksTestSupport.h"
#include "support/TestSupport.h"
#include "ui/ScreenshotSupport.h"
#include "ui/TasksTestSupport.h"
#include "ui/tasks/BatchFileDialog.h"
#include "ui/tasks/NewTaskWizard.h"
#include "ui/tasks/StartTaskDlg.h"
#include "ui/tasks/TaskListForm.h"
#include "ui/tasks/TaskPropsDlg.h"

namespace veltrastor::ui {
namespace {

// Every trigger field is filled whatever the kind, so one helper serves the daily, weekly and
// monthly-by-weekday samples below; only Name, Trigger.Kind and Application differ between the
// three calls.
TScheduledTask Sample(const std::string& name, TTriggerKind kind, const std::string& app) {
  TScheduledTask t;
  t.Name = name;
  t.Application = app;
  t.Creator = "anna";
  t.Comment = "Orders into the shop database";
  t.Trigger.Kind = kind;
  t.Trigger.Hour = 2;
  t.Trigger.Minute = 30;
  t.Trigger.Year = 2027;
  t.Trigger.Month = 1;
  t.Trigger.Day = 4;
  t.Trigger.WeekDays = 0b0100010;
  t.Trigger.Months = 0xFFF;
  t.Trigger.WeekOfMonth = 5;
  t.Trigger.WeekDay = 5;
  return t;
}

// Needs no database or server: both logon options are filled by hand and handed to the creator,
// and the dialog is rendered from them together with the session file set on it.
TEST(Screenshots, BatchFileDialog) {
  test::TempDir dir;
  TDBFDBLogonOption dbf;
  dbf.Database = "/srv/legacy/dbf";
  TMysqlDBLogonOption my;
  my.Username = "loader";
  my.Password = "secret";
  my.Server = "db.example.org";
  my.Port = "3306";
  my.Database = "shop";
  TLogonBatchFileCreator creator(&dbf, &my);
  TLogonBatchFileCreateDlg dlg(creator);
  dlg.SetSessionFile("/home/anna/Documents/Veltrastor/orders.uld");
  test::Render(dlg, "batch-file-dialog", {620, 340});
}

// Every start action gets an empty callback, so the dialog can be built and rendered without any
// of them doing anything.
TEST(Screenshots, StartDialog) {
  test::TempDir dir;
  TSettingsStore store(dir.File("settings.ini"));
  TOstrevinSessionObjectFactory sessions;
  sessions.SetSettingsStore(&store);
  // The list key is kRegistryKey joined with "\\TableSessions", written into the same temporary
  // store the dialog is given, and before the dialog is constructed.
  TMruList(store, std::string(kRegistryKey) + "\\TableSessions").Add("/home/anna/Documents/Veltrastor/orders.uld");
  TStartTaskActions actions;
  actions.tableToTable = actions.queryToTable = actions.similarTables = actions.tablesToTables = [] {};
  actions.tableSession = actions.querySession = actions.similarSession = actions.allSession = [] {};
  TStartTaskDlg dlg(actions, &sessions, &store);
  test::Render(dlg, "start-dialog", {560, 260});
}

// A fake crontab holding three tasks beside the user's own lines, for as long as it lives.
struct SampleCrontab {
  // The text starts with lines that are not tasks (a variable, a comment, a job), then holds a
  // marker line and a cron line for each sample, so the screens show both side by side.
  SampleCrontab() {
    std::string table = "MAILTO=anna\n# backups\n0 4 * * * /usr/local/bin/backup\n";
    for (const auto& t : {Sample("orders nightly", TTriggerKind::Daily, "/home/anna/Documents/Veltrastor/orders.sh"),
                          Sample("customers weekly", TTriggerKind::Weekly, "/home/anna/Documents/Veltrastor/customers.sh"),
                          Sample("month end", TTriggerKind::MonthlyDow, "/home/anna/Documents/Veltrastor/totals.sh")})
      table += TaskMarkerLine(t) + "\n" + TaskCronLine(t) + "\n";
    // dir and env are members, so the temporary folder and the environment variable naming the
    // fake crontab command last until this object goes out of scope.
    test::WriteWholeFile(dir.File("table"), table);
  }
  // Declared before env, so it is constructed first (MakeFakeCrontab uses it) and destroyed after
  // the variable is restored.
  test::TempDir dir;
  test::ScopedEnv env{kCrontabCommandEnv, test::MakeFakeCrontab(dir)};
};

// crontab is declared first so the fake table is in place while the form is built and rendered.
TEST(Screenshots, TaskScheduler) {
  SampleCrontab crontab;
  TTaskListForm form;
  test::Render(form, "task-scheduler", {860, 320});
}

// Refresh loads the fake table before the wizard gets the scheduler; each Next click moves one
// page, and each render captures the page reached after that page's input (name typed and schedule
// row 2 chosen, then Monday ticked).
TEST(Screenshots, TaskWizardPages) {
  SampleCrontab crontab;
  TTaskScheduler s;
  s.Refresh();
  TNewTaskWizard wizard(s, "/home/anna/Documents/Veltrastor/orders.sh", "");
  wizard.show();
  test::Render(wizard, "task-wizard-custom-data", {560, 420});
  QTest::mouseClick(wizard.findChild<QPushButton*>("btnNext"), Qt::LeftButton);
  QTest::keyClicks(wizard.findChild<QLineEdit*>("edtTaskName"), "orders on Mondays");
  auto* list = wizard.findChild<QListWidget*>("lbSchedule");
  list->setCurrentRow(2);
  test::Render(wizard, "task-wizard-task-name", {560, 420});
  QTest::mouseClick(wizard.findChild<QPushButton*>("btnNext"), Qt::LeftButton);
  test::ClickCheckBox(wizard.findChild<QCheckBox*>("chkMonday"));
  test::Render(wizard, "task-wizard-trigger-details", {560, 420});
  QTest::mouseClick(wizard.findChild<QPushButton*>("btnNext"), Qt::LeftButton);
  test::Render(wizard, "task-wizard-finish", {560, 420});
}

// Find is checked before it is dereferenced, so a missing task stops the test; switching the tab
// widget to index 1 and then 2 between renders shows the three tabs in turn.
TEST(Screenshots, TaskProperties) {
  SampleCrontab crontab;
  TTaskScheduler s;
  s.Refresh();
  ASSERT_NE(s.Find("month end"), nullptr);
  TPropsDlg dlg(s, *s.Find("month end"));
  test::Render(dlg, "task-properties", {560, 440});
  dlg.findChild<QTabWidget*>("pgcProps")->setCurrentIndex(1);
  test::Render(dlg, "task-properties-schedule", {560, 440});
  dlg.findChild<QTabWidget*>("pgcProps")->setCurrentIndex(2);
  test::Render(dlg, "task-properties-settings", {560, 440});
}

}  // namespace
}  // namespace veltrastor::ui
