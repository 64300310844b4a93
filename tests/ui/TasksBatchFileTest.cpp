// The "Create Batch File" dialog driven through its widgets: names preset from a session
// file, the logon panels with the password hidden, a refused value and a folder that takes no
// file (the dialog stays open, nothing of the user's changes), OK writing the script and the
// logon sections and opening the script, and "Create && Schedule Task" handing the script to
// the task wizard (a fake crontab).
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include "db/MysqlDBLogonOption.h"
#include "dbf/source/DBFDBLogonOption.h"
#include "platform/Crontab.h"
#include "platform/MyIniFile.h"
#include "session/BatchFile.h"
#include "session/ScheduledTasks.h"
#include "session/ScheduledTasksTestSupport.h"
#include "support/TestSupport.h"
#include "ui/TasksTestSupport.h"
#include "ui/tasks/BatchFileDialog.h"

namespace veltrastor::ui {
namespace {

using test::AnswerBox;
using test::ClickButton;
using test::ReadWholeFile;
using test::TempDir;
using test::WhenModal;
using test::WriteWholeFile;

// Takes the URLs the program asks the desktop to open.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Registers this object for the "file" scheme, so the dialog's request to open the written
  // script calls Open instead of starting an application; the destructor removes the handler so no
  // later test is caught.
  UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "Open"); }
  ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
  // Every file URL the program asked to open, in order; the OK test expects exactly one, the
  // script.
  QList<QUrl> urls;
 public slots:
  void Open(const QUrl& url) { urls << url; }
};

// Each test gets a DBF logon over its own temporary folder and a MySQL logon with a known
// password. It also gets a session file that holds only a Load section, so comparing that file's
// bytes shows whether the dialog wrote its logon sections.
class BatchFileDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dbf_.Database = dir_.Path().string();
    my_.Username = "loader";
    my_.Password = "s3cret!";
    my_.Server = "db.example";
    my_.Port = "3306";
    my_.Database = "shop";
    session_ = dir_.File("orders.uld");
    WriteWholeFile(session_, "[Load]\r\nConvertType=TableToTable\r\n");
  }
  TempDir dir_;
  TDBFDBLogonOption dbf_;
  TMysqlDBLogonOption my_;
  std::string session_;
};

// The text of the line edit called `name` in `dlg`.
QString Text(QWidget& dlg, const char* name) { return dlg.findChild<QLineEdit*>(name)->text(); }

// The log and script names come from the session file's name in the same folder: orders.uld gives
// orders.log and orders.sh. The target panel shows the password as six stars and never the real
// one.
TEST_F(BatchFileDialogTest, ShowsTheNamesOfTheSessionAndBothLogonsWithoutThePassword) {
  TLogonBatchFileCreator creator(&dbf_, &my_);
  TLogonBatchFileCreateDlg dlg(creator);
  dlg.SetSessionFile(session_);
  dlg.show();
  EXPECT_EQ(dlg.windowTitle(), "Create Batch File");
  EXPECT_EQ(Text(dlg, "edtSessionFile").toStdString(), session_);
  EXPECT_EQ(Text(dlg, "edtLogFile").toStdString(), dir_.File("orders.log"));
  EXPECT_EQ(Text(dlg, "edtBatchFile").toStdString(), dir_.File("orders.sh"));
  EXPECT_EQ(dlg.findChild<QGroupBox*>("grpSourceDB")->title(), "DBF (Source DB)");
  EXPECT_EQ(dlg.findChild<QGroupBox*>("grpTargetDB")->title(), "Mysql (Target DB)");
  const QString target = dlg.findChild<QLabel*>("lblTargetParams")->text();
  EXPECT_TRUE(target.contains("mysql_password=\"******\"")) << target.toStdString();
  EXPECT_FALSE(target.contains("s3cret")) << target.toStdString();
  EXPECT_TRUE(target.contains("mysql_server=\"db.example\"")) << target.toStdString();
  EXPECT_TRUE(dlg.findChild<QLabel*>("lblSourceParams")->text().contains(QString::fromStdString(dir_.Path().string())));
}

// The first OK meets an empty log name and is refused. The second, with a log name that holds a
// space, writes the script, adds the logon sections to the session file and asks the desktop to
// open the script.
TEST_F(BatchFileDialogTest, OkRefusesAnEmptyLogFileThenWritesTheScriptAndOpensIt) {
  UrlCatcher catcher;
  TLogonBatchFileCreator creator(&dbf_, &my_);
  TLogonBatchFileCreateDlg dlg(creator);
  // The program the script execs, fixed here so the expected script text is known.
  dlg.program = "/usr/local/bin/veltrastor";
  dlg.SetSessionFile(session_);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  auto* log = dlg.findChild<QLineEdit*>("edtLogFile");
  log->clear();
  QString said;
  // Armed before the click, so the answer is waiting when the box shows; the box's text lands in
  // `said`.
  AnswerBox("msgBatchFile", QMessageBox::Ok, &said);
  ClickButton(&dlg, "btnOK");
  EXPECT_EQ(said, "Please enter log file name.");
  EXPECT_TRUE(dlg.isVisible());
  // The refusal leaves the dialog open and unanswered: no script is written and the session file
  // keeps its one section.
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("orders.sh")));
  EXPECT_EQ(ReadWholeFile(session_), "[Load]\r\nConvertType=TableToTable\r\n");

  // Types into the emptied field; the space in "run log.txt" shows how the script quotes
  // arguments.
  QTest::keyClicks(log, QString::fromStdString(dir_.File("run log.txt")));
  AnswerBox("msgBatchFileCreated", QMessageBox::Ok, &said);
  ClickButton(&dlg, "btnOK");
  EXPECT_EQ(said.toStdString(), "File " + dir_.File("orders.sh") + " Created.");
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  // Each argument is wrapped in single quotes, so "run log.txt" stays one argument of the exec'd
  // program.
  EXPECT_EQ(ReadWholeFile(dir_.File("orders.sh")), "#!/bin/sh\nexec '/usr/local/bin/veltrastor' 'session=" + session_ +
                                                       "' 'logfile=" + dir_.File("run log.txt") + "'\n");
  // OK also wrote both logons into the session file, under TargetDB and SourceDB.
  TMyIniFile ini(session_);
  EXPECT_EQ(ini.ReadString("TargetDB", "Server", ""), "db.example");
  EXPECT_EQ(ini.ReadString("SourceDB", "Database", ""), dir_.Path().string());
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString(), dir_.File("orders.sh"));
}

// /proc takes no new file, so OK names both the script and its folder in the message. The session
// file is still unchanged, so nothing was written before the check failed.
TEST_F(BatchFileDialogTest, AFolderThatTakesNoFileIsNamedAndTheDialogStays) {
  TLogonBatchFileCreator creator(&dbf_, &my_);
  TLogonBatchFileCreateDlg dlg(creator);
  dlg.SetSessionFile(session_);
  dlg.show();
  auto* batch = dlg.findChild<QLineEdit*>("edtBatchFile");
  // Set, not typed, to replace the preset name in one step.
  batch->setText("/proc/orders.sh");
  QString said;
  AnswerBox("msgBatchFile", QMessageBox::Ok, &said);
  ClickButton(&dlg, "btnOK");
  EXPECT_TRUE(said.startsWith("Cannot write the batch file \"/proc/orders.sh\": the folder \"/proc\" is not writable"))
      << said.toStdString();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(ReadWholeFile(session_), "[Load]\r\nConvertType=TableToTable\r\n");
}

// The fake crontab keeps its table in dir_/table; the user's "# mine" line is written there first
// and must still lead it at the end.
TEST_F(BatchFileDialogTest, CreateAndScheduleGivesTheScriptToTheTaskWizard) {
  test::ScopedEnv env(kCrontabCommandEnv, test::MakeFakeCrontab(dir_));
  WriteWholeFile(dir_.File("table"), "# mine\n");
  TLogonBatchFileCreator creator(&dbf_, &my_);
  TLogonBatchFileCreateDlg dlg(creator);
  dlg.SetSessionFile(session_);
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

  // Filled inside the dialog answers and checked only after the outer click has returned.
  QString application, parameters, listed;
  // The wizard comes with the script as its application and no parameters. Its pages run name,
  // schedule (one time is already chosen), details and finish.
  WhenModal("NewTaskWizard", [&](QWidget* wizard) {
    application = wizard->findChild<QLineEdit*>("edtApplicationName")->text();
    parameters = wizard->findChild<QLineEdit*>("edtParameters")->text();
    ClickButton(wizard, "btnNext");
    QTest::keyClicks(wizard->findChild<QLineEdit*>("edtTaskName"), "orders nightly");
    ClickButton(wizard, "btnNext");  // one time only: the details
    ClickButton(wizard, "btnNext");  // the finish page
    // Armed before "&Finish", because finishing opens the task list. The list must hold only the
    // new task before it is closed through its action.
    WhenModal("TaskListForm", [&](QWidget* list) {
      auto* tree = list->findChild<QTreeWidget*>("lvTasks");
      if (tree->topLevelItemCount() == 1) listed = tree->topLevelItem(0)->text(0);
      test::ClickAction(list, "actClose");
    });
    ClickButton(wizard, "btnNext");  // "&Finish"
  });
  ClickButton(&dlg, "btnCreateAndSchedule");
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(application.toStdString(), dir_.File("orders.sh"));
  EXPECT_EQ(parameters, "");
  EXPECT_EQ(listed, "orders nightly");
  // A fresh scheduler reads the table back, proving the task really reached the crontab.
  TTaskScheduler s;
  s.Refresh();
  ASSERT_EQ(s.Tasks().size(), 1u);
  EXPECT_EQ(s.Tasks()[0].Application, dir_.File("orders.sh"));
  EXPECT_EQ(s.Tasks()[0].Parameters, "");
  // rfind at position 0 is a starts-with test: the user's own line is still the table's first.
  EXPECT_EQ(ReadWholeFile(dir_.File("table")).rfind("# mine\n", 0), 0u);
}

}  // namespace
}  // namespace veltrastor::ui

#include "TasksBatchFileTest.moc"
