// The convert page running real sessions from the sample DBF folder into the private MariaDB
// server: the run goes on a thread of its own while the page shows its progress and output,
// the buttons wait for the run, Stop ends a large table's run within a second with the rows so
// far counted, and a logon that fails stops everything before it starts.
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ConvertPageTestSupport.h"
#include "app/ExceptionStat.h"
#include "app/Log.h"
#include "session/ConvertOptions.h"
#include "ui/main/ErrorMessageDialog.h"
#include "ui/wizard/ConvertRunner.h"
#include "ui/wizard/OutputDlg.h"

namespace veltrastor {
namespace {

using test::ConvertPageFixture;

QStringList Lines(const ui::TConvertDlg& page) { return page.Output()->toPlainText().split('\n'); }

QString Text(const QWidget& page, const char* label) { return page.findChild<QLabel*>(label)->text(); }

// Which of Back, Close, Save Session, View and Stop are enabled.
std::string ButtonStates(const ui::TConvertDlg& page) {
  std::string s;
  for (const char* name : {"btnBack", "btnClose", "btnSaveSession", "btnView", "btnStop"})
    s += std::string(name) + (page.findChild<QPushButton*>(name)->isEnabled() ? "+ " : "- ");
  return s;
}
const std::string kIdle = "btnBack+ btnClose+ btnSaveSession+ btnView+ btnStop- ";
const std::string kRunning = "btnBack- btnClose- btnSaveSession- btnView- btnStop+ ";

class ConvertPageTest : public ConvertPageFixture {};

TEST_F(ConvertPageTest, ARunShowsItsProgressAndOutputAndEndsWithTheRowsInTheServer) {
  db_->CreateOrders("cp_orders");
  auto session = db_->Load("orders.uld", {"ConvertType=TableToTable", "SourceType=Table", "DestType=Table",
                                     "SourceTable=ORDERS", "DestTable=cp_orders", "LoadType=0", "ErrorsToAllow=0",
                                     "LogFile=" + db_->dir_.File("run.log")});
  ui::TOutputDlg page;
  page.show();
  EXPECT_EQ(ButtonStates(page), kIdle);
  EXPECT_FALSE(page.NextButton()->isVisible());
  EXPECT_FALSE(page.CancelButton()->isVisible());
  QSignalSpy finished(&page, &ui::TConvertDlg::RunFinished);
  page.StartRun(*session);
  EXPECT_TRUE(page.IsRunning());
  EXPECT_EQ(ButtonStates(page), kRunning);
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_FALSE(page.IsRunning());
  EXPECT_TRUE(finished.first().first().toBool());
  EXPECT_EQ(ButtonStates(page), kIdle);

  const QStringList lines = Lines(page);
  ASSERT_GE(lines.size(), 5) << lines.join('|').toStdString();
  EXPECT_EQ(lines.first(), "Converting...");
  EXPECT_EQ(lines[1], "Start Convert");
  EXPECT_TRUE(lines.contains("Total Convert Records: 39")) << lines.join('|').toStdString();
  EXPECT_EQ(lines.last(), "End Convert");
  // The end text goes to the output and the status label.
  const QString end = Text(page, "lblNotify");
  EXPECT_TRUE(end.startsWith("39 records,    Elapsed: 00:00:")) << end.toStdString();
  EXPECT_TRUE(lines.contains(end)) << end.toStdString();
  EXPECT_EQ(Text(page, "lblPercent"), "100 %");
  EXPECT_EQ(page.ProgressBar()->maximum(), 39);
  EXPECT_EQ(page.ProgressBar()->value(), 39);
  EXPECT_EQ(Text(page, "lblMessage"), "");

  EXPECT_EQ(page.Result().TotalRows, 39);
  ASSERT_EQ(page.Result().Outcomes.size(), 1u);
  EXPECT_EQ(page.Result().Outcomes[0].Outcome, "Success");
  EXPECT_EQ(db_->Scalar("select count(*), sum(TOTAL) from cp_orders"), "39,10024.20");
  // The session's log file has the same lines.
  const std::string log = test::ReadWholeFile(db_->dir_.File("run.log"));
  EXPECT_NE(log.find("] Converting...\r\n"), std::string::npos);
  EXPECT_NE(log.find("] Total Convert Records: 39\r\n"), std::string::npos);

  // A second run of the same page starts from an empty output.
  page.StartRun(*session);
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_EQ(Lines(page).first(), "Converting...");
  EXPECT_EQ(Lines(page).count("Start Convert"), 1);
  EXPECT_EQ(db_->Scalar("select count(*) from cp_orders"), "78");
}

// 300,000 rows: far more than a run does before the test presses Stop. The window goes on
// taking events (a timer ticks, it moves and resizes) while the rows flow; Stop ends the run
// within a second; the counts are the rows that reached the table.
TEST_F(ConvertPageTest, StopDuringALargeTableEndsTheRunWithinASecondWithTheCountsSoFar) {
  db_->MakeBigTable(300000);
  db_->CreateTable("cp_big", "ID int primary key, NAME varchar(20), AMOUNT decimal(10,2)");
  auto session = db_->Load("big.uld", {"ConvertType=TableToTable", "SourceType=Table", "DestType=Table", "SourceTable=BIG",
                                  "DestTable=cp_big", "LoadType=0", "ErrorsToAllow=0",
                                  "LogFile=" + db_->dir_.File("big.log")});
  const QString titleBefore = QGuiApplication::applicationDisplayName();
  auto page = std::make_unique<ui::TOutputDlg>();
  page->resize(700, 480);
  page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  QSignalSpy finished(page.get(), &ui::TConvertDlg::RunFinished);
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);

  page->StartRun(*session);
  // Progress shows while the rows flow.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->ProgressBar()->value() > 0; }, 60000));
  EXPECT_EQ(page->ProgressBar()->maximum(), 300000);
  EXPECT_TRUE(Text(*page, "lblNotify").contains(" records / 300000 records    Elapsed: ")) << Text(*page, "lblNotify").toStdString();
  EXPECT_TRUE(Text(*page, "lblNotify").contains("    Rows/s: ")) << Text(*page, "lblNotify").toStdString();
  // The window is the user's meanwhile: events are handled, it resizes and moves.
  const int ticksBefore = ticks;
  page->resize(820, 560);
  page->move(40, 30);
  QTest::qWait(300);
  EXPECT_GT(ticks, ticksBefore + 5);
  EXPECT_EQ(page->size(), QSize(820, 560));
  ASSERT_TRUE(page->IsRunning());
  // Neither the close box nor Escape closes the page under a run.
  page->close();
  QTest::keyClick(page.get(), Qt::Key_Escape);
  EXPECT_TRUE(page->isVisible());
  EXPECT_EQ(ButtonStates(*page), kRunning);

  QElapsedTimer clock;
  clock.start();
  QTest::mouseClick(page->StopButton(), Qt::LeftButton);
  ASSERT_TRUE(finished.wait(5000));
  const qint64 latency = clock.elapsed();
  EXPECT_LT(latency, 1000) << "Stop took " << latency << " ms";
  RecordProperty("StopLatencyMs", std::to_string(latency));
  std::printf("Stop latency: %lld ms (runner: %.0f ms)\n", static_cast<long long>(latency), page->Result().StopLatencyMs);

  const ui::TRunResult& r = page->Result();
  EXPECT_TRUE(r.Started);
  EXPECT_TRUE(r.Stopped);
  ASSERT_EQ(r.Outcomes.size(), 1u);
  EXPECT_EQ(r.Outcomes[0].Outcome, "Partly");
  EXPECT_GT(r.TotalRows, 0);
  EXPECT_LT(r.TotalRows, 300000);
  EXPECT_EQ(db_->Scalar("select count(*) from cp_big"), std::to_string(r.TotalRows));
  const QStringList lines = Lines(*page);
  EXPECT_EQ(lines.count("Stopped"), 1) << lines.join('|').toStdString();
  EXPECT_TRUE(lines.contains("Total Convert Records: " + QString::number(r.TotalRows))) << lines.join('|').toStdString();
  EXPECT_LT(lines.indexOf("Stopped"), lines.indexOf("End Convert"));
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "VeltrastorConvert Stop");
  EXPECT_EQ(ButtonStates(*page), kIdle);
  // The log file has the executor's own "Stopped" line.
  EXPECT_NE(test::ReadWholeFile(db_->dir_.File("big.log")).find("] Stopped\r\n"), std::string::npos);

  // Closing the page gives the application its title back.
  page.reset();
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), titleBefore);
}

// "Close" pressed after "Stop" while the run still ends closes the page once it has ended;
// the close question decides.
TEST_F(ConvertPageTest, CloseAsksTheCloseQuestion) {
  db_->CreateOrders("cp_close");
  auto session = db_->Load("close.uld", {"ConvertType=TableToTable", "SourceType=Table", "DestType=Table",
                                    "SourceTable=ORDERS", "DestTable=cp_close", "LoadType=0"});
  ui::TOutputDlg page;
  QSignalSpy closed(&page, &ui::TWizardDlg::Closed);
  page.show();
  int asked = 0;
  bool answer = false;
  page.OnCloseQuery = [&] {
    ++asked;
    return answer;
  };
  QTest::mouseClick(page.CloseButton(), Qt::LeftButton);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(page.isVisible());
  answer = true;
  QSignalSpy finished(&page, &ui::TConvertDlg::RunFinished);
  page.StartRun(*session);
  page.Stop();
  EXPECT_TRUE(page.CloseButton()->isEnabled());
  QTest::mouseClick(page.CloseButton(), Qt::LeftButton);
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(page.isVisible());
  EXPECT_EQ(closed.count(), 1);
}

// A port on which nothing listens.
int ClosedPort() {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  close(s);
  return ntohs(a.sin_port);
}

TEST_F(ConvertPageTest, AFailedLogonShowsItsErrorAndNothingRuns) {
  db_->CreateOrders("cp_nologon");
  auto session = db_->Load("nologon.uld", {"ConvertType=TableToTable", "SourceType=Table", "DestType=Table",
                                      "SourceTable=ORDERS", "DestTable=cp_nologon", "LoadType=0"});
  // The target went away after the session was set up.
  TDBObjectFactory gone("Mysql");
  TDacConnection& c = gone.GetLogon().GetConnection();
  c.Server = "127.0.0.1";
  c.Port = ClosedPort();
  c.Username = db_->server_.user;
  c.Password = db_->server_.password;
  ui::TOutputDlg page;
  page.SetLogons({&db_->source_->GetLogon(), &gone.GetLogon()});
  page.show();
  QSignalSpy finished(&page, &ui::TConvertDlg::RunFinished);
  page.StartRun(*session);
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_FALSE(finished.first().first().toBool());
  const ui::TRunResult& r = page.Result();
  EXPECT_FALSE(r.Started);
  EXPECT_NE(r.LogonError.find("Can not connect to the target database"), std::string::npos) << r.LogonError;
  EXPECT_NE(r.LogonError.find(std::to_string(c.Port)), std::string::npos) << r.LogonError;
  QMessageBox* box = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    box = page.findChild<QMessageBox*>("msgRunError");
    return box && box->isVisible();
  }));
  EXPECT_EQ(box->text().toStdString(), r.LogonError);
  box->accept();
  const QStringList lines = Lines(page);
  EXPECT_FALSE(lines.contains("Converting...")) << lines.join('|').toStdString();
  EXPECT_TRUE(lines.contains(QString::fromStdString(r.LogonError)));
  EXPECT_EQ(db_->Scalar("select count(*) from cp_nologon"), "0");
  EXPECT_EQ(ButtonStates(page), kIdle);
}

// Several tables into one: the item grid shows each item's outcome, rows and target, coloured
// by outcome; the failed table's row is red.
TEST_F(ConvertPageTest, TheAllItemsPageFillsTheItemGrid) {
  std::filesystem::copy_file(db_->folder_ + "/ORDERS.dbf", db_->folder_ + "/ORDERS2.dbf");
  db_->CreateOrders("cp_all");
  auto session = db_->Load("all.uls", {"ConvertType=TableSetToTable", "SourceType=TableSet", "DestType=Table",
                                  "SelectedItems=ORDERS,NOSUCH,ORDERS2", "DestTable=cp_all", "LoadType=0",
                                  "ErrorsToAllow=0"});
  ui::TOutputAllDlg page;
  page.show();
  QSignalSpy finished(&page, &ui::TConvertDlg::RunFinished);
  page.StartRun(*session);
  ASSERT_TRUE(finished.wait(30000));
  QTableWidget* grid = page.ItemGrid();
  ASSERT_EQ(grid->objectName(), "grdItems");
  ASSERT_EQ(grid->rowCount(), 3);
  const struct {
    const char *item, *outcome, *rows, *target, *colour;
  } expected[] = {{"ORDERS", "Success", "39", "cp_all", "green"},
                  {"NOSUCH", "Failed", "", "cp_all", "red"},
                  {"ORDERS2", "Success", "39", "cp_all", "green"}};
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(grid->item(r, 0)->text(), expected[r].item);
    EXPECT_EQ(grid->item(r, 1)->text(), expected[r].outcome);
    EXPECT_EQ(grid->item(r, 2)->text(), expected[r].rows);
    EXPECT_EQ(grid->item(r, 3)->text(), expected[r].target);
    EXPECT_EQ(grid->item(r, 1)->foreground().color(), QColor(expected[r].colour));
  }
  EXPECT_EQ(db_->Scalar("select count(*) from cp_all"), "78");
  EXPECT_EQ(page.Result().TotalRows, 78);
  EXPECT_TRUE(Lines(page).contains("Failed (partly) 1 tables"));
}

// A run during which an error line was logged ends with the exception report, which the run's
// thread asks for: the report window opens on the GUI thread (a window made on the run's
// thread would take the program down) with the run's message, and the run is not held up.
TEST_F(ConvertPageTest, TheExceptionReportOfARunOpensOnTheGuiThread) {
  db_->CreateOrders("cp_report");
  auto session = db_->Load("report.uld", {"ConvertType=TableToTable", "SourceType=Table", "DestType=Table",
                                          "SourceTable=ORDERS", "DestTable=cp_report", "LoadType=0"});
  TExceptionStat::Open();
  ui::TOutputDlg page;
  page.show();
  QSignalSpy finished(&page, &ui::TConvertDlg::RunFinished);
  QString headline;
  bool onGuiThread = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    auto* form = qobject_cast<ui::TErrorMessageForm*>(QApplication::activeModalWidget());
    if (!form) return;
    onGuiThread = form->thread() == QApplication::instance()->thread();
    if (auto* label = form->findChild<QLabel*>("lblHeadline")) headline = label->text();
    form->reject();
  });
  closer.start(20);
  TLog::Global().Error("A failure while the run goes on");
  page.StartRun(*session);
  ASSERT_TRUE(finished.wait(30000));
  const bool shown = QTest::qWaitFor([&] { return !headline.isEmpty(); }, 10000);
  closer.stop();
  TExceptionStat::Close();
  ASSERT_TRUE(shown);
  EXPECT_TRUE(onGuiThread);
  EXPECT_TRUE(headline.contains("Convert Has Exception.")) << headline.toStdString();
  EXPECT_EQ(page.Result().TotalRows, 39);
}

// A Stop during the first of two large tables: that item is "Partly" with the rows that reached
// the table, the second never starts and keeps an empty row in the grid.
TEST_F(ConvertPageTest, StopOnTheAllItemsPageStartsNoFurtherItem) {
  db_->MakeBigTable(300000);
  std::filesystem::copy_file(db_->folder_ + "/BIG.dbf", db_->folder_ + "/BIG2.dbf");
  db_->CreateTable("cp_bigs", "ID int, NAME varchar(20), AMOUNT decimal(10,2)");
  auto session = db_->Load("bigs.uls", {"ConvertType=TableSetToTable", "SourceType=TableSet", "DestType=Table",
                                        "SelectedItems=BIG,BIG2", "DestTable=cp_bigs", "LoadType=0"});
  ui::TOutputAllDlg page;
  page.show();
  QSignalSpy finished(&page, &ui::TConvertDlg::RunFinished);
  page.StartRun(*session);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.ProgressBar()->value() > 0; }, 60000));
  QTest::mouseClick(page.StopButton(), Qt::LeftButton);
  ASSERT_TRUE(finished.wait(5000));
  const ui::TRunResult& r = page.Result();
  ASSERT_EQ(r.Outcomes.size(), 1u);
  EXPECT_EQ(r.Outcomes[0].Outcome, "Partly");
  EXPECT_EQ(db_->Scalar("select count(*) from cp_bigs"), std::to_string(r.TotalRows));
  QTableWidget* grid = page.ItemGrid();
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(grid->item(0, 1)->text(), "Partly");
  EXPECT_EQ(grid->item(0, 2)->text(), QString::number(r.TotalRows));
  EXPECT_EQ(grid->item(0, 1)->foreground().color(), QColor("purple"));
  EXPECT_EQ(grid->item(1, 0)->text(), "BIG2");
  EXPECT_EQ(grid->item(1, 1)->text(), "");
  EXPECT_TRUE(Lines(page).contains("Converted 1 tables")) << Lines(page).join('|').toStdString();
}

}  // namespace
}  // namespace veltrastor
