// The query runner and the data grid over it against the private MariaDB server and the
// sample DBF folder: a million-row result shown at once and scrolled to its end with a
// bounded store, cancelling a long statement on each side, a connection lost while rows flow,
// a statement with a syntax error, and a script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <QLabel>
#include <QTableView>
#include <QTest>
#include <chrono>
#include <functional>

#include "dac/MysqlConnection.h"
#include "dbf/engine/DBFConnection.h"
#include "platform/Errors.h"
#include "support/MysqlTestSupport.h"
#include "support/TestSupport.h"
#include "ui/grid/DataGrid.h"
#include "ui/grid/QueryRunner.h"
#include "ui/grid/ResultModel.h"

namespace veltrastor::ui {
namespace {

using Clock = std::chrono::steady_clock;

// Polls `done` every 5 ms through QTest::qWait, which runs the Qt event loop, so signals queued by
// the runner and the grid are delivered while waiting. It returns true as soon as the condition
// holds. After `ms` milliseconds it checks once more, so a condition met during the last wait
// still counts.
bool WaitUntil(const std::function<bool()>& done, int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (done()) return true;
    QTest::qWait(5);
  }
  return done();
}

// Holds what the runner's finished signal reported; `at` is when it arrived, which the cancel
// tests compare with the moment Cancel was called.
struct Outcome {
  bool finished = false, ok = false;
  qint64 affected = 0;
  QString message;
  Clock::time_point at;
};

// The runner is the connection's context object, so the connection ends when the runner does. The
// signal's third value is ignored. Each test resets the Outcome with `o = {}` before starting
// another run.
void Track(TQueryRunner& runner, Outcome& o) {
  QObject::connect(&runner, &TQueryRunner::finished, &runner, [&o](bool ok, qint64 a, qint64, const QString& m) {
    o.finished = true;
    o.ok = ok;
    o.affected = a;
    o.message = m;
    o.at = Clock::now();
  });
}

// The folder is examples/dbf under VELTRASTOR_SOURCE_DIR, so the test reads the sample tables
// straight from the source tree.
std::unique_ptr<TDBFConnection> OpenSampleDbf() {
  auto c = std::make_unique<TDBFConnection>();
  c->Database = std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf";
  c->Open();
  return c;
}

TEST(QueryRunner, MillionRowsShowAtOnceAndScrollToTheEndWithABoundedStore) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto conn = test::OpenTestMysql(server);
  TQueryRunner runner;
  runner.SetConnection(conn.get());
  // 4u << 20 is 4,194,304 bytes.
  const size_t budget = 4u << 20;  // small, so that most of the ~9 MB of rows go to the spill file
  runner.SetStoreLimits(budget, TResultStore::kDefaultMaxRows);
  TDataGrid grid;
  grid.resize(600, 400);
  grid.show();
  grid.SetRunner(&runner);
  Outcome o;
  Track(runner, o);
  const auto t0 = Clock::now();
  ASSERT_TRUE(runner.Run("select seq, concat('value ', seq) as label from seq_1_to_1000000"));
  // The model must gain rows while the fetch still runs; the next two checks require this within 3
  // s and before finished.
  ASSERT_TRUE(WaitUntil([&] { return grid.Model()->rowCount() > 0; }, 5000));
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(3)) << "the first rows came late";
  EXPECT_FALSE(o.finished) << "the first rows waited for the whole result";
  EXPECT_EQ(grid.Model()->data(grid.Model()->index(0, 1)).toString(), "value 1");
  // The vertical header numbers rows from 1, so model row 0 shows "1".
  EXPECT_EQ(grid.Model()->headerData(0, Qt::Vertical).toString(), "1");
  // The whole million rows may take up to 120 s.
  ASSERT_TRUE(WaitUntil([&] { return o.finished; }, 120000));
  ASSERT_TRUE(o.ok) << o.message.toStdString();
  EXPECT_EQ(grid.Model()->StoredRows(), 1000000);
  EXPECT_TRUE(grid.StatusText().startsWith("1000000 rows fetched in ")) << grid.StatusText().toStdString();

  // Ctrl+End until the view has asked for every row.
  QTableView* view = grid.View();
  view->setFocus();
  // Clicking the first cell gives the view a current index, so that Ctrl+End can move it to the
  // last row.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(grid.Model()->index(0, 0)).center());
  // Each Ctrl+End lets the view fetch a further part of the stored rows, so rowCount grows in
  // steps. The loop stops at 200 presses or once all 1,000,000 rows are in the model.
  for (int i = 0; i < 200 && grid.Model()->rowCount() < 1000000; ++i) {
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTest::qWait(1);
  }
  ASSERT_EQ(grid.Model()->rowCount(), 1000000);
  QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);  // the last step added rows below
  EXPECT_FALSE(grid.Model()->canFetchMore());
  EXPECT_EQ(view->currentIndex().row(), 999999);
  EXPECT_EQ(grid.Model()->data(grid.Model()->index(999999, 0)).toString(), "1000000");
  EXPECT_EQ(grid.Model()->headerData(999999, Qt::Vertical).toString(), "1000000");
  // The row numbers' column has grown to hold seven digits.
  EXPECT_GE(view->verticalHeader()->width(), view->verticalHeader()->fontMetrics().horizontalAdvance("1000000"));
  // Model row 500000 is the 500,001st row, so its label is built from seq 500001.
  EXPECT_EQ(grid.Model()->data(grid.Model()->index(500000, 1)).toString(), "value 500001");
  auto store = runner.Store();
  EXPECT_GT(store->SpilledBytes(), 0u);
  EXPECT_LE(store->MemoryUsed(), store->MemoryBound());
  // The bound may exceed the budget by two chunks, 8 bytes for each of the 1,000,000 rows
  // (8,000,000) and 4096 more: 4,194,304 + 2 × kChunkSize + 8,000,000 + 4,096.
  EXPECT_LE(store->MemoryBound(), budget + 2 * TResultStore::kChunkSize + 1000000 * 8 + 4096);
}

TEST(QueryRunner, CancelOfASleepReturnsAtOnceAndTheConnectionStaysUsable) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto conn = test::OpenTestMysql(server);
  TQueryRunner runner;
  runner.SetConnection(conn.get());
  Outcome o;
  Track(runner, o);
  ASSERT_TRUE(runner.Run("select sleep(30)"));
  // The 300 ms pause lets the sleep start on the server, so Cancel meets a running statement.
  QTest::qWait(300);
  // Run refuses with false while a run is in progress.
  EXPECT_FALSE(runner.Run("select 1")) << "a second run started while the first ran";
  // Meanwhile the connection refuses other users instead of sharing its handle.
  try {
    // While the runner holds the connection, ExecSQL must throw DatabaseError with the quoted text
    // instead of running.
    conn->ExecSQL("select 1");
    ADD_FAILURE() << "a statement ran beside the runner's";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("is busy running a statement of the SQL window"), std::string::npos) << e.what();
  }
  const auto c0 = Clock::now();
  // Cancel itself must return within 100 ms, and finished must follow within 1 s of the call.
  runner.Cancel();
  EXPECT_LT(Clock::now() - c0, std::chrono::milliseconds(100));
  ASSERT_TRUE(WaitUntil([&] { return o.finished; }, 5000));
  EXPECT_LT(o.at - c0, std::chrono::seconds(1));
  EXPECT_FALSE(o.ok);
  EXPECT_TRUE(o.message.startsWith("Cancelled by the user.")) << o.message.toStdString();

  o = {};
  // A fresh run on the same connection must succeed after the cancel.
  ASSERT_TRUE(runner.Run("select 40 + 2"));
  ASSERT_TRUE(WaitUntil([&] { return o.finished; }, 5000));
  ASSERT_TRUE(o.ok) << o.message.toStdString();
  std::string v;
  // Cell returns whether the cell exists and writes its text into `v`.
  ASSERT_TRUE(runner.Store()->Cell(0, 0, v));
  EXPECT_EQ(v, "42");
}

TEST(QueryRunner, CancelInterruptsALongDbfQuery) {
  auto conn = OpenSampleDbf();
  TQueryRunner runner;
  runner.SetConnection(conn.get());
  Outcome o;
  Track(runner, o);
  // The recursive CTE counts up to 2,000,000,000 and is cross-joined with ORDERS, so it is still
  // running when Cancel comes.
  ASSERT_TRUE(runner.Run("with recursive c(x) as (select 1 union all select x + 1 from c where x < 2000000000) "
                         "select count(*) from c, ORDERS"));
  QTest::qWait(300);
  // Had the query already ended, Cancel would have nothing to interrupt, so the test stops here.
  ASSERT_FALSE(o.finished) << "the query was not long: " << o.message.toStdString();
  const auto c0 = Clock::now();
  runner.Cancel();
  EXPECT_LT(Clock::now() - c0, std::chrono::milliseconds(100));
  ASSERT_TRUE(WaitUntil([&] { return o.finished; }, 5000));
  EXPECT_LT(o.at - c0, std::chrono::seconds(1));
  EXPECT_FALSE(o.ok);
  EXPECT_TRUE(o.message.startsWith("Cancelled by the user.")) << o.message.toStdString();

  // The engine is usable afterwards, for a statement and a script.
  o = {};
  ASSERT_TRUE(runner.Run("select count(*) from ORDERS;"));
  ASSERT_TRUE(WaitUntil([&] { return o.finished; }, 5000));
  EXPECT_TRUE(o.ok) << o.message.toStdString();
  std::string count;
  ASSERT_TRUE(runner.Store()->Cell(0, 0, count));
  EXPECT_GT(std::stoi(count), 0);
  o = {};
  // In this two-statement script the result kept is the last statement's: `where 1 = 0` gives no
  // rows but still has ORDERS's columns. The comment between the statements must not break the
  // split.
  ASSERT_TRUE(runner.Run("select count(*) from CUSTOMER; -- first\nselect * from ORDERS where 1 = 0;"));
  ASSERT_TRUE(WaitUntil([&] { return o.finished; }, 5000));
  EXPECT_TRUE(o.ok) << o.message.toStdString();
  ASSERT_TRUE(runner.HasResult());
  EXPECT_EQ(runner.Store()->RowCount(), 0);
  EXPECT_GT(runner.Columns().size(), 1u);
}

TEST(QueryRunner, ALostConnectionMidFetchEndsWithAMessageAndKeepsTheRows) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto conn = test::OpenTestMysql(server);
  auto killer = test::OpenTestMysql(server);
  // ThreadId is the server's id for this session, which the second connection passes to KILL
  // CONNECTION.
  const unsigned long id = static_cast<TMysqlConnection&>(*conn).ThreadId();
  TQueryRunner runner;
  runner.SetConnection(conn.get());
  TDataGrid grid;
  grid.SetRunner(&runner);
  Outcome o;
  Track(runner, o);
  QString gridMessage;
  QObject::connect(&grid, &TDataGrid::message, &grid, [&](const QString& m, bool) { gridMessage = m; });
  // The cross join is 100,000 × 1000 = 100,000,000 rows, far more than can arrive before the kill.
  ASSERT_TRUE(runner.Run("select a.seq, b.seq from seq_1_to_100000 a, seq_1_to_1000 b"));
  ASSERT_TRUE(WaitUntil([&] { return grid.Model()->rowCount() > 0; }, 5000));
  killer->ExecSQL("KILL CONNECTION " + std::to_string(id));
  ASSERT_TRUE(WaitUntil([&] { return o.finished; }, 10000)) << "the grid froze";
  EXPECT_FALSE(o.ok);
  // The message names the server through the connection's Describe text.
  EXPECT_NE(o.message.indexOf("MySQL server " + QString::fromStdString(conn->Describe())), -1) << o.message.toStdString();
  // The grid forwards the same message through its message signal.
  EXPECT_EQ(gridMessage, o.message);
  EXPECT_GT(grid.Model()->StoredRows(), 0);
  // Rows fetched before the loss stay in the store, fewer than the full 100,000,000.
  EXPECT_LT(grid.Model()->StoredRows(), 100000000);
  EXPECT_TRUE(grid.StatusText().endsWith("(stopped)")) << grid.StatusText().toStdString();
  EXPECT_TRUE(conn->Lost());
}

TEST(QueryRunner, ErrorsAndScriptsReportWhatTheServerSaid) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto conn = test::OpenTestMysql(server);
  TQueryRunner runner;
  runner.SetConnection(conn.get());
  Outcome o;
  Track(runner, o);
  ASSERT_TRUE(runner.Run("selec 1"));
  ASSERT_TRUE(WaitUntil([&] { return o.finished; }, 5000));
  EXPECT_FALSE(o.ok);
  // The message starts with the failing statement and a CRLF, followed by the server's text.
  EXPECT_TRUE(o.message.startsWith("selec 1\r\n")) << o.message.toStdString();
  EXPECT_NE(o.message.indexOf("SQL syntax"), -1) << o.message.toStdString();

  std::vector<qint64> totals;
  // The third value of statementDone is a running total of affected rows; the test keeps every
  // value and checks the last one.
  QObject::connect(&runner, &TQueryRunner::statementDone, &runner, [&](int, qint64, qint64 t) { totals.push_back(t); });
  o = {};
  ASSERT_TRUE(runner.RunScript("drop table if exists grid_script; create table grid_script (id int);\n"
                               "insert into grid_script values (1), (2), (3);\n"
                               "update grid_script set id = id + 10 where id > 1;\n"
                               "select id from grid_script order by id;"));
  ASSERT_TRUE(WaitUntil([&] { return o.finished; }, 5000));
  ASSERT_TRUE(o.ok) << o.message.toStdString();
  // The insert affects 3 rows and the update 2 (ids 2 and 3 are > 1): 3 + 2 = 5. The drop, create
  // and select add nothing.
  EXPECT_EQ(o.affected, 5);
  EXPECT_EQ(totals.back(), 5);
  ASSERT_TRUE(runner.HasResult());
  EXPECT_EQ(runner.Store()->RowCount(), 3);

  // One statement without rows: its affected rows, and no result.
  o = {};
  // The leading spaces and the trailing semicolon must not stop this from running as a single
  // statement; all 3 rows are updated.
  ASSERT_TRUE(runner.Run("  update grid_script set id = id + 1;"));
  ASSERT_TRUE(WaitUntil([&] { return o.finished; }, 5000));
  ASSERT_TRUE(o.ok) << o.message.toStdString();
  EXPECT_EQ(o.affected, 3);
  EXPECT_EQ(runner.RowsAffected(), 3);
  // A statement that returns no rows leaves no result.
  EXPECT_FALSE(runner.HasResult());
  conn->ExecSQL("drop table grid_script");
}

TEST(QueryRunner, RowsTheViewAskedForBeforeTheyCameShowWhenTheyCome) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto conn = test::OpenTestMysql(server);
  TQueryRunner runner;
  runner.SetConnection(conn.get());
  TDataGrid grid;
  grid.resize(600, 400);
  grid.show();
  grid.SetRunner(&runner);
  Outcome o;
  Track(runner, o);
  // 1500 wide rows at once (the server's buffers flush them), then a pause, then the rest:
  // the view at the bottom asks during the pause.
  ASSERT_TRUE(runner.Run("select seq, repeat('x', 200), if(seq = 1501, sleep(2), 0) from seq_1_to_3000"));
  // Once 1200 rows are stored, the first burst has arrived and the pause is near.
  ASSERT_TRUE(WaitUntil([&] { return grid.Model()->StoredRows() >= 1200; }, 5000));
  grid.View()->setFocus();
  // Five Ctrl+End presses let the view take in every row stored so far.
  for (int i = 0; i < 5; ++i) QTest::keyClick(grid.View(), Qt::Key_End, Qt::ControlModifier);
  const int before = grid.Model()->rowCount();
  ASSERT_FALSE(o.finished) << "the pause was not met";
  ASSERT_LT(before, 3000);
  // The view holds every stored row, but canFetchMore stays true because the result has not
  // finished.
  EXPECT_EQ(before, grid.Model()->StoredRows());
  EXPECT_TRUE(grid.Model()->canFetchMore());
  QTest::keyClick(grid.View(), Qt::Key_End, Qt::ControlModifier);  // asks while nothing is there
  ASSERT_TRUE(WaitUntil([&] { return o.finished; }, 5000));
  // The rows that came after the pause must reach the view without another key press.
  EXPECT_GT(grid.Model()->rowCount(), before);
}

TEST(QueryRunner, CsvExportCancelledFromItsProgressDialogLeavesNoFile) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto conn = test::OpenTestMysql(server);
  TQueryRunner runner;
  runner.SetConnection(conn.get());
  TDataGrid grid;
  grid.SetRunner(&runner);
  grid.show();
  Outcome o;
  Track(runner, o);
  // A million rows of about 50 characters give the export enough work to be cancelled part-way.
  ASSERT_TRUE(runner.Run("select seq, repeat('x', 50) from seq_1_to_1000000"));
  ASSERT_TRUE(WaitUntil([&] { return o.finished; }, 60000));
  ASSERT_TRUE(o.ok) << o.message.toStdString();
  test::TempDir dir;
  const std::string file = dir.File("big.csv");
  bool clicked = false;
  // SaveCsv blocks in a modal progress dialog, so this function reschedules itself every 5 ms
  // until the dialog named "dlgCsvProgress" is the active modal widget and its value is above 0.
  // It then clicks the dialog's push button. It calls itself through the std::function it captures
  // by reference.
  std::function<void()> clickCancel = [&] {
    auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    if (dialog && dialog->objectName() == "dlgCsvProgress" && dialog->value() > 0) {
      auto* cancel = dialog->findChild<QPushButton*>();
      ASSERT_NE(cancel, nullptr);
      QTest::mouseClick(cancel, Qt::LeftButton);
      clicked = true;
      return;
    }
    QTimer::singleShot(5, clickCancel);
  };
  // The first check is scheduled before SaveCsv, because SaveCsv does not return until the export
  // ends.
  QTimer::singleShot(0, clickCancel);
  QString error;
  EXPECT_FALSE(grid.SaveCsv(QString::fromStdString(file), &error));
  EXPECT_TRUE(clicked) << "the export ended before its dialog could be cancelled";
  EXPECT_EQ(error.toStdString(), "Saving \"" + file + "\" was cancelled; no file was written.");
  EXPECT_FALSE(std::filesystem::exists(file));
  // Neither the target file nor a ".part" file next to it may remain.
  EXPECT_FALSE(std::filesystem::exists(file + ".part"));
}

}  // namespace
}  // namespace veltrastor::ui
