// The data grid over a real result of the private MariaDB server and the sample DBF folder:
// the copy modes and the copied block compared byte for byte, CSV export (byte for byte, and
// a target that can not be written), a cell edit applied and seen by a second connection, an
// apply that finds its row gone, and the read-only reasons.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <functional>

#include "dac/MysqlConnection.h"
#include "dbf/engine/DBFConnection.h"
#include "support/MysqlTestSupport.h"
#include "support/TestSupport.h"
#include "ui/grid/DataGrid.h"
#include "ui/grid/QueryRunner.h"
#include "ui/grid/ResultModel.h"

namespace veltrastor::ui {
namespace {

namespace fs = std::filesystem;

// Polls the condition every 5 ms while QTest::qWait runs the event loop, so queued signals such as
// the runner's finished can arrive between checks. After the time is up it checks once more, so a
// condition met during the last wait still counts. With the default 10000 ms that is about 2000
// polls.
bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
  for (int waited = 0; waited < ms; waited += 5) {
    if (done()) return true;
    QTest::qWait(5);
  }
  return done();
}

// A grid on a runner on a connection, shown, with the last finished run remembered.
struct GridFixture {
  // The runner gets its connection before the grid is attached to it. Each lambda uses a fixture
  // member as its context object, so Qt drops the connection when that member is destroyed.
  explicit GridFixture(TDacConnection& c) {
    runner.SetConnection(&c);
    grid.resize(700, 400);
    grid.SetRunner(&runner);
    grid.show();
    // Only the outcome and the message of a finished run are kept; the two qint64 arguments are
    // ignored.
    QObject::connect(&runner, &TQueryRunner::finished, &runner,
                     [this](bool ok, qint64, qint64, const QString& m) {
                       finished = true;
                       ok_ = ok;
                       message = m;
                     });
    QObject::connect(&grid, &TDataGrid::message, &grid, [this](const QString& m, bool error) {
      gridMessage = m;
      gridError = error;
    });
  }
  // The flag is cleared first so that an earlier run cannot end the wait. The result is false when
  // the runner refuses the statement, when ten seconds pass without finished, or when the run ends
  // unsuccessfully, with message holding the runner's text in that last case.
  bool Run(const QString& sql) {
    finished = false;
    if (!runner.Run(sql)) return false;
    return WaitUntil([this] { return finished; }) && ok_;
  }
  // Gives viewport coordinates, which is what the mouse helpers below send their clicks to.
  QPoint CellCenter(int row, int column) {
    return grid.View()->visualRect(grid.Model()->index(row, column)).center();
  }
  void ClickCell(int row, int column, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(grid.View()->viewport(), Qt::LeftButton, mods, CellCenter(row, column));
  }
  // sectionViewportPosition is the title's left edge inside the header viewport. For example, a
  // section at 40 that is 100 wide, in a 24-pixel header, is clicked at (90, 12).
  void ClickColumnTitle(int column) {
    QHeaderView* h = grid.View()->horizontalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
  }
  // Same as for titles, but on the vertical header: the middle of its width and the middle of the
  // row's section.
  void ClickRowNumber(int row) {
    QHeaderView* h = grid.View()->verticalHeader();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->width() / 2, h->sectionViewportPosition(row) + h->sectionSize(row) / 2));
  }
  // Seeding the clipboard with "before" makes a copy that writes nothing show up as that text
  // instead of some older value. The view gets focus so the key sequence is handled as if typed
  // into it.
  QString CopyWith(const QKeySequence& keys) {
    QApplication::clipboard()->setText("before");
    grid.View()->setFocus();
    QTest::keySequence(grid.View(), keys);
    return QApplication::clipboard()->text();
  }

  TQueryRunner runner;
  TDataGrid grid;
  // ok_ is the outcome of the last finished run; gridMessage and gridError hold the grid's last
  // message signal.
  bool finished = false, ok_ = false, gridError = false;
  QString message, gridMessage;
};

// toStdString yields UTF-8, so expectations compare the exact bytes, including the two-byte
// letters and the CR LF pairs.
std::string Bytes(const QString& s) { return s.toStdString(); }

class DataGridMysql : public ::testing::Test {
 protected:
  // Without a configured server the test fails when services are required and is skipped
  // otherwise. FAIL() returns from SetUp, so the skip is only reached when services are optional.
  void SetUp() override {
    auto s = test::TestMysqlServer();
    if (!s) {
      if (test::ServicesRequired()) FAIL() << "the test MariaDB server is not configured";
      GTEST_SKIP() << "no test MariaDB server";
    }
    server = *s;
    conn = test::OpenTestMysql(server);
  }
  test::MysqlServer server;
  std::unique_ptr<TDacConnection> conn;
};

// The rows hold a comma, double quotes, an SQL NULL, a CR LF and a tab, so every copy mode and the
// CSV writer must decide what to quote.
TEST_F(DataGridMysql, CopyModesSelectedBlocksAndCsvMatchByteForByte) {
  // Dropping first clears a table left behind by an earlier run that stopped at an ASSERT before
  // its own drop.
  conn->ExecSQL("drop table if exists grid_copy");
  conn->ExecSQL("create table grid_copy (id int primary key, name varchar(50), note text null) charset utf8mb4");
  // The doubled backslashes reach the server as \r, \n and \t escapes, which it stores as real
  // control characters. The literal is split after \x9F because "e" is a hex digit and would
  // otherwise be read into the escape.
  conn->ExecSQL("insert into grid_copy values (1, 'a,b', null), (2, 'say \"hi\"', 'x\\r\\ny'), "
                "(3, 'Gr\xC3\xBC\xC3\x9F" "e', 'tab\\there')");
  GridFixture f(*conn);
  ASSERT_TRUE(f.Run("select id, name, note from grid_copy order by id")) << f.message.toStdString();
  ASSERT_EQ(f.grid.Model()->rowCount(), 3);
  EXPECT_EQ(f.grid.Model()->data(f.grid.Model()->index(0, 2)).toString(), TResultModel::NullText);
  EXPECT_TRUE(f.grid.Model()->data(f.grid.Model()->index(0, 2), Qt::FontRole).value<QFont>().italic());
  // Only the first 17 characters are compared, because the elapsed time follows them.
  EXPECT_EQ(f.grid.StatusText().left(17), "3 rows fetched in");

  // Nothing chosen yet: "Copy" leaves the clipboard alone.
  EXPECT_EQ(f.CopyWith(QKeySequence::Copy), "before");

  // A single cell is copied bare, quotes and all.
  f.ClickCell(1, 1);
  EXPECT_EQ(f.grid.SelectMode(), TDataGrid::TSelectMode::Cell);
  EXPECT_EQ(Bytes(f.CopyWith(QKeySequence::Copy)), "say \"hi\"");

  // A row is copied tab-separated with no line end, and the CR LF inside the note is not quoted.
  f.ClickRowNumber(1);
  EXPECT_EQ(f.grid.SelectMode(), TDataGrid::TSelectMode::Row);
  EXPECT_EQ(Bytes(f.CopyWith(QKeySequence::Copy)), "2\tsay \"hi\"\tx\r\ny");

  // A column is copied with its title first and a CR LF after every value.
  f.ClickColumnTitle(1);
  EXPECT_EQ(f.grid.SelectMode(), TDataGrid::TSelectMode::Column);
  EXPECT_EQ(Bytes(f.CopyWith(QKeySequence::Copy)), "name\r\na,b\r\nsay \"hi\"\r\nGr\xC3\xBC\xC3\x9F" "e\r\n");

  // The only button in the view is taken to be the corner button, which selects everything. All
  // rows come with titles; the NULL becomes an empty field and the tab and CR LF stay unquoted.
  auto* corner = f.grid.View()->findChild<QAbstractButton*>();
  ASSERT_NE(corner, nullptr);
  QTest::mouseClick(corner, Qt::LeftButton);
  EXPECT_EQ(f.grid.SelectMode(), TDataGrid::TSelectMode::All);
  EXPECT_EQ(Bytes(f.CopyWith(QKeySequence::Copy)),
            "id\tname\tnote\r\n1\ta,b\t\r\n2\tsay \"hi\"\tx\r\ny\r\n3\tGr\xC3\xBC\xC3\x9F" "e\ttab\there\r\n");

  // A block chosen with the mouse, with and without titles (quoted where a spreadsheet needs it).
  f.ClickCell(0, 1);
  // The shift click stretches the choice from (0,1) to (1,2), a 2 by 2 block. Values holding
  // quotes or line ends are wrapped in double quotes with inner quotes doubled, while "a,b" stays
  // bare because the separator is a tab. Ctrl+Shift+C adds the titles.
  f.ClickCell(1, 2, Qt::ShiftModifier);
  EXPECT_EQ(Bytes(f.CopyWith(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C))),
            "name\tnote\r\na,b\t\r\n\"say \"\"hi\"\"\"\t\"x\r\ny\"\r\n");
  EXPECT_EQ(Bytes(f.CopyWith(QKeySequence::Copy)), "a,b\t\r\n\"say \"\"hi\"\"\"\t\"x\r\ny\"\r\n");

  // CSV through the progress dialog.
  test::TempDir dir;
  const QString file = QString::fromStdString(dir.File("result.csv"));
  QString error;
  // In CSV the comma forces quotes around "a,b", while the tab in row 3 needs none. The ".part"
  // check confirms that no file of that name is left beside the target.
  ASSERT_TRUE(f.grid.SaveCsv(file, &error)) << error.toStdString();
  EXPECT_EQ(test::ReadWholeFile(file.toStdString()),
            "id,name,note\r\n1,\"a,b\",\r\n2,\"say \"\"hi\"\"\",\"x\r\ny\"\r\n3,Gr\xC3\xBC\xC3\x9F" "e,tab\there\r\n");
  EXPECT_FALSE(fs::exists(file.toStdString() + ".part"));

  // A target that can not be written: a message naming it, and no file.
  const QString bad = QString::fromStdString(dir.File("no-such-folder/result.csv"));
  // The folder does not exist, so the save fails; the error must name the path, and neither the
  // target nor a ".part" file may appear.
  EXPECT_FALSE(f.grid.SaveCsv(bad, &error));
  EXPECT_NE(error.indexOf(bad), -1) << error.toStdString();
  EXPECT_FALSE(fs::exists(bad.toStdString()));
  EXPECT_FALSE(fs::exists(bad.toStdString() + ".part"));
  conn->ExecSQL("drop table grid_copy");
}

TEST_F(DataGridMysql, AnAppliedEditIsSeenByASecondConnection) {
  conn->ExecSQL("drop table if exists grid_edit");
  // tag is binary, so it shows as hexadecimal and must refuse edits while the text columns accept
  // them.
  conn->ExecSQL("create table grid_edit (id int primary key, name varchar(20), qty int, tag varbinary(4)) charset utf8mb4");
  conn->ExecSQL("insert into grid_edit values (1, 'one', 10, 0x00FF), (2, 'two', 20, null), (3, 'three', 30, null)");
  GridFixture f(*conn);
  ASSERT_TRUE(f.Run("select id, name, qty, tag from grid_edit order by id")) << f.message.toStdString();
  // Bytes show as hexadecimal and can not be typed over.
  EXPECT_EQ(f.grid.Model()->data(f.grid.Model()->index(0, 3)).toString(), "0x00FF");
  EXPECT_FALSE(f.grid.Model()->flags(f.grid.Model()->index(0, 3)) & Qt::ItemIsEditable);
  EXPECT_TRUE(f.grid.Model()->flags(f.grid.Model()->index(0, 1)) & Qt::ItemIsEditable);
  auto* apply = f.grid.findChild<QPushButton*>("btnApplyEdits");
  auto* readOnly = f.grid.findChild<QLabel*>("lblReadOnly");
  ASSERT_NE(apply, nullptr);
  ASSERT_NE(readOnly, nullptr);
  // On failure the runner's reason is printed. "Apply" is shown but stays disabled until there is
  // a pending edit.
  EXPECT_TRUE(f.runner.Editable()) << f.runner.ReadOnlyReason().toStdString();
  EXPECT_TRUE(apply->isVisible());
  EXPECT_FALSE(apply->isEnabled());
  EXPECT_FALSE(readOnly->isVisible());

  // Type over two cells of row 2 and one of row 3.
  auto typeInto = [&](int row, int column, const QString& text) {
    f.ClickCell(row, column);  // a double click opens the editor on the cell pressed first
    QTest::mouseDClick(f.grid.View()->viewport(), Qt::LeftButton, {}, f.CellCenter(row, column));
    auto* editor = f.grid.View()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "no editor opened";
    // Ctrl+A selects the cell's current text, so the typed text replaces it; Return commits it to
    // the grid as a pending edit.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The closed editor goes with the next event round.
    ASSERT_TRUE(WaitUntil([&] { return f.grid.View()->viewport()->findChild<QLineEdit*>() == nullptr; }));
  };
  typeInto(1, 1, "deux 'quoted'");
  typeInto(1, 2, "22");
  // Pasting onto row 3's name makes a pending edit just as typing does. Pasting onto the bytes
  // cell at (0,3) must be refused.
  QApplication::clipboard()->setText("trois");
  f.ClickCell(2, 1);
  ASSERT_TRUE(f.grid.PasteToCurrentCell());
  f.ClickCell(0, 3);
  EXPECT_FALSE(f.grid.PasteToCurrentCell()) << "bytes were pasted over";
  EXPECT_TRUE(f.grid.HasPendingEdits());
  // Bold marks a cell with a pending edit.
  EXPECT_TRUE(f.grid.Model()->data(f.grid.Model()->index(1, 1), Qt::FontRole).value<QFont>().bold());
  EXPECT_TRUE(apply->isEnabled());
  // Nothing reaches the server before "Apply".
  EXPECT_EQ(test::QueryRows(*conn, "select name from grid_edit where id = 2", "", ""), std::vector<std::string>{"two"});

  // Three cells in two rows were changed, so the message counts rows: 2.
  QTest::mouseClick(apply, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return !f.gridMessage.isEmpty(); }));
  EXPECT_FALSE(f.gridError) << f.gridMessage.toStdString();
  EXPECT_TRUE(f.gridMessage.startsWith("2 rows updated")) << f.gridMessage.toStdString();
  EXPECT_TRUE(f.runner.UpdatesRun());
  EXPECT_FALSE(f.grid.HasPendingEdits());
  EXPECT_FALSE(f.grid.Model()->data(f.grid.Model()->index(1, 1), Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(f.grid.Model()->data(f.grid.Model()->index(1, 1)).toString(), "deux 'quoted'");
  // A separate connection shows that the update was committed, with the single quotes in the new
  // name stored as typed.
  auto second = test::OpenTestMysql(server);
  EXPECT_EQ(test::QueryRows(*second, "select id, name, qty from grid_edit order by id", "|", "NULL"),
            (std::vector<std::string>{"1|one|10", "2|deux 'quoted'|22", "3|trois|30"}));

  // The row of a pending edit deleted meanwhile: nothing is applied, the edits stay, the
  // message says why.
  typeInto(0, 1, "uno");
  typeInto(2, 1, "tres");
  // Row 3 is removed behind the grid's back. The apply fails on it, row 1's edit is not written
  // either, and the message quotes the key condition.
  second->ExecSQL("delete from grid_edit where id = 3");
  f.gridMessage.clear();
  QTest::mouseClick(apply, Qt::LeftButton);
  ASSERT_TRUE(WaitUntil([&] { return !f.gridMessage.isEmpty(); }));
  EXPECT_TRUE(f.gridError);
  EXPECT_NE(f.gridMessage.indexOf("The row is no longer there"), -1) << f.gridMessage.toStdString();
  EXPECT_NE(f.gridMessage.indexOf("WHERE `id` = '3'"), -1) << f.gridMessage.toStdString();
  EXPECT_TRUE(f.grid.HasPendingEdits());
  EXPECT_EQ(test::QueryRows(*second, "select name from grid_edit where id = 1", "", ""), std::vector<std::string>{"one"});
  // "Cancel" drops the pending edits and the grid shows the stored values again.
  QTest::mouseClick(f.grid.findChild<QPushButton*>("btnCancelEdits"), Qt::LeftButton);
  EXPECT_FALSE(f.grid.HasPendingEdits());
  EXPECT_EQ(f.grid.Model()->data(f.grid.Model()->index(0, 1)).toString(), "one");
  conn->ExecSQL("drop table grid_edit");
}

TEST_F(DataGridMysql, ResultsThatCanNotBeEditedSayWhy) {
  conn->ExecSQL("drop table if exists grid_nokey");
  conn->ExecSQL("drop table if exists grid_keyed");
  conn->ExecSQL("create table grid_nokey (a int, b varchar(10))");
  // u is unique but nullable, so only id can identify a row of grid_keyed.
  conn->ExecSQL("create table grid_keyed (id int primary key, u int null, b varchar(10), unique key (u))");
  conn->ExecSQL("insert into grid_nokey values (1, 'x')");
  conn->ExecSQL("insert into grid_keyed values (1, 1, 'y')");
  // Each query is paired with the exact text the read-only label must show.
  struct Case {
    const char* sql;
    const char* reason;
  } cases[] = {
      {"select a, b from grid_nokey", "The result is read-only: table `grid_nokey` has no primary key and no unique key over NOT NULL columns."},
      {"select u, b from grid_keyed", "The result is read-only: the key column `id` of table `grid_keyed` is not in it."},
      {"select k.b, n.b from grid_keyed k join grid_nokey n", "The result is read-only: its columns do not all come from one table."},
      {"select 1 + 1", "The result is read-only: its columns do not all come from one table."},
  };
  GridFixture f(*conn);
  // One fixture serves every case; each run replaces the result, so the label, "Apply" and the
  // flags are checked anew. A double click must open no editor.
  for (const Case& c : cases) {
    ASSERT_TRUE(f.Run(c.sql)) << f.message.toStdString();
    auto* label = f.grid.findChild<QLabel*>("lblReadOnly");
    EXPECT_TRUE(label->isVisible()) << c.sql;
    EXPECT_EQ(label->text().toStdString(), c.reason) << c.sql;
    EXPECT_FALSE(f.grid.findChild<QPushButton*>("btnApplyEdits")->isVisible()) << c.sql;
    EXPECT_FALSE(f.grid.Model()->flags(f.grid.Model()->index(0, 0)) & Qt::ItemIsEditable) << c.sql;
    f.ClickCell(0, 0);
    QTest::mouseDClick(f.grid.View()->viewport(), Qt::LeftButton, {}, f.CellCenter(0, 0));
    EXPECT_EQ(f.grid.View()->viewport()->findChild<QLineEdit*>(), nullptr) << c.sql;
  }
  conn->ExecSQL("drop table grid_nokey");
  conn->ExecSQL("drop table grid_keyed");
}

TEST(DataGridDbf, DbfResultsAreReadOnlyInTheGridAndSayWhereToChangeThem) {
  TDBFConnection conn;
  // The sample DBF folder is under the source tree; the query needs no server.
  conn.Database = std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf";
  conn.Open();
  GridFixture f(conn);
  ASSERT_TRUE(f.Run("select * from CUSTOMER")) << f.message.toStdString();
  EXPECT_GT(f.grid.Model()->rowCount(), 0);
  // DBF results are never editable in the grid, and the reason points the user to SQL statements
  // instead.
  EXPECT_EQ(f.grid.ReadOnlyReason(),
            "The result is read-only: rows of DBF tables are changed with INSERT, UPDATE and DELETE statements in the "
            "SQL window.");
  EXPECT_TRUE(f.grid.findChild<QLabel*>("lblReadOnly")->isVisible());
  EXPECT_FALSE(f.grid.Model()->flags(f.grid.Model()->index(0, 0)) & Qt::ItemIsEditable);
}

}  // namespace
}  // namespace veltrastor::ui
