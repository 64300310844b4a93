// The SQL window on Qt's offscreen platform against the sample DBF folder and the private
// MariaDB: queries and scripts typed and run on each side, errors in the information pane
// with the server's message, substitution variables (defined, asked for, left without a
// value), cancelling a long statement, the selection run alone, SQL files with the recent
// list, the editor's comment toggling, find and replace and completion, and the "Sql
// Message" window.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QColor>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "db/DbTestSupport.h"
#include "formats/SqlFormRules.h"
#include "ui/grid/QueryRunner.h"
#include "ui/sql/SqlFindBar.h"
#include "ui/sql/SqlMessageForm.h"
#include "ui/sql/TextViewForm.h"
#include "ui/SqlFormTestSupport.h"

namespace veltrastor::ui {
namespace {

using test::ClickTool;
using test::ReplaceSql;
using test::RunAndWait;
using test::TypeSql;
using test::WaitFor;

#define SQL_SIDES(sides)                  \
  VELTRASTOR_REQUIRE_MYSQL(sides##_server); \
  test::SqlSides sides(sides##_server);     \
  ASSERT_TRUE(sides.Connected())

QString Info(const TSqlForm& form) { return form.Information().toPlainText(); }

TEST(SqlForm, MysqlScriptThenQuery) {
  SQL_SIDES(sides);
  auto form = sides.NewForm(*sides.mysql);
  TypeSql(form->Editor(),
          "drop table if exists sw_items;\n"
          "create table sw_items (id int primary key, name varchar(20));\n"
          "insert into sw_items values (1, 'one'), (2, 'two');\n"
          "update sw_items set name = 'TWO' where id = 2");
  ASSERT_TRUE(RunAndWait(*form)) << Info(*form).toStdString();
  EXPECT_TRUE(form->InformationShown());
  EXPECT_FALSE(form->InformationIsError());
  const QStringList lines = Info(*form).split('\n');
  ASSERT_EQ(lines.size(), 2) << Info(*form).toStdString();
  EXPECT_EQ(lines[0], "3 Affected");
  EXPECT_TRUE(lines[1].endsWith(" seconds. ")) << lines[1].toStdString();

  // Blanks, then SELECT in capitals: a query whose rows show in the grid.
  ReplaceSql(form->Editor(), "  SELECT id, name FROM sw_items ORDER BY id");
  ASSERT_TRUE(RunAndWait(*form)) << Info(*form).toStdString();
  EXPECT_FALSE(form->InformationShown());
  EXPECT_EQ(form->Grid().Model()->StoredRows(), 2);
  EXPECT_EQ(test::Cell(*form, 1, 1), "TWO");
  EXPECT_TRUE(form->StatusText().startsWith("2 record(s)  ")) << form->StatusText().toStdString();
  EXPECT_TRUE(form->StatusText().endsWith(" second(s)")) << form->StatusText().toStdString();
  // F8 runs too.
  ReplaceSql(form->Editor(), "select count(*) from sw_items");
  QSignalSpy spy(form.get(), &TSqlForm::runFinished);
  QTest::keyClick(&form->Editor(), Qt::Key_F8);
  ASSERT_TRUE(spy.wait(20000));
  EXPECT_EQ(test::Cell(*form, 0, 0), "2");
}

TEST(SqlForm, DbfQueryAndScript) {
  SQL_SIDES(sides);
  auto form = sides.NewForm(*sides.dbf);
  TypeSql(form->Editor(), "select * from ORDERS");
  ASSERT_TRUE(RunAndWait(*form)) << Info(*form).toStdString();
  EXPECT_FALSE(form->InformationShown());
  const qint64 orders = form->Grid().Model()->StoredRows();
  EXPECT_GT(orders, 0);
  EXPECT_TRUE(form->StatusText().startsWith(QString::number(orders) + " record(s)  "));
  // Two statements run as a script; the rows of the last one show.
  ReplaceSql(form->Editor(), "select 1;\nselect count(*) from ORDERS");
  ASSERT_TRUE(RunAndWait(*form)) << Info(*form).toStdString();
  EXPECT_FALSE(form->InformationShown());
  EXPECT_EQ(test::Cell(*form, 0, 0), QString::number(orders));
}

// Statements change the DBF folder's files: a table made, filled, changed and emptied from the
// window is in the folder, and a fresh connection reads what the window wrote.
TEST(SqlForm, DbfStatementsChangeTheFolder) {
  SQL_SIDES(sides);
  auto form = sides.NewForm(*sides.dbf);
  TypeSql(form->Editor(),
          "create table SW_NOTES (ID NUMERIC(5), TXT CHAR(20));\n"
          "insert into SW_NOTES values (1, 'one');\ninsert into SW_NOTES values (2, 'two');\n"
          "insert into SW_NOTES values (3, 'three');\nupdate SW_NOTES set TXT = 'TWO' where ID = 2;\n"
          "delete from SW_NOTES where ID = 3");
  ASSERT_TRUE(RunAndWait(*form)) << Info(*form).toStdString();
  EXPECT_FALSE(form->InformationIsError()) << Info(*form).toStdString();
  bool found = false;
  for (const auto& e : std::filesystem::directory_iterator(sides.folder))
    if (e.path().stem().string() == "SW_NOTES" || e.path().stem().string() == "sw_notes") found = true;
  EXPECT_TRUE(found) << "no SW_NOTES file in " << sides.folder;

  TDBObjectFactory again("Dbf");
  again.GetLogon().LogonByParams(StringList({"dbf_database=" + sides.folder}));
  auto second = sides.NewForm(again);
  TypeSql(second->Editor(), "select group_concat(ID || ':' || trim(TXT), ',') from SW_NOTES");
  ASSERT_TRUE(RunAndWait(*second)) << Info(*second).toStdString();
  EXPECT_EQ(test::Cell(*second, 0, 0), "1:one,2:TWO");
}

// Errors: the server's message in red in the information pane, the window usable afterwards.
TEST(SqlForm, ErrorsShowTheServersMessage) {
  SQL_SIDES(sides);
  struct Case {
    TDBObjectFactory* side;
    const char* sql;
    const char* message;  // part of the server's text
  };
  const Case cases[] = {
      {sides.mysql.get(), "select * from sw_no_such_table", "doesn't exist"},
      {sides.mysql.get(), "selec 1 from dual", "You have an error in your SQL syntax"},
      {sides.mysql.get(), "update sw_no_such_table set a = 1", "doesn't exist"},
      {sides.dbf.get(), "select * from NO_SUCH_TABLE", "no such table"},
      {sides.dbf.get(), "selec 1", "syntax error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    auto form = sides.NewForm(*c.side);
    TypeSql(form->Editor(), c.sql);
    EXPECT_FALSE(RunAndWait(*form));
    EXPECT_TRUE(form->InformationShown());
    EXPECT_TRUE(form->InformationIsError());
    EXPECT_TRUE(Info(*form).contains(c.message, Qt::CaseInsensitive)) << Info(*form).toStdString();
    EXPECT_EQ(form->Information().palette().color(QPalette::Text), QColor(Qt::red));
    ReplaceSql(form->Editor(), "select 1");
    EXPECT_TRUE(RunAndWait(*form)) << Info(*form).toStdString();
  }
}

// A failing statement in the middle of a script stops it; the statements before it stay done.
// A table dropped after a query: running the query again reports it.
TEST(SqlForm, ScriptStopsAtAFailureAndDroppedTableIsReported) {
  SQL_SIDES(sides);
  auto check = test::OpenMysql(sides_server, sides_server.database);
  check->ExecSQL("drop table if exists sw_stop");
  check->ExecSQL("create table sw_stop (id int primary key)");
  auto form = sides.NewForm(*sides.mysql);
  TypeSql(form->Editor(),
          "insert into sw_stop values (1);\ninsert into sw_stop_nope values (2);\ninsert into sw_stop values (3)");
  EXPECT_FALSE(RunAndWait(*form));
  EXPECT_TRUE(form->InformationIsError());
  EXPECT_TRUE(Info(*form).contains("sw_stop_nope")) << Info(*form).toStdString();
  EXPECT_EQ(test::Scalar(*check, "select group_concat(id) from sw_stop"), "1");

  ReplaceSql(form->Editor(), "select * from sw_stop");
  ASSERT_TRUE(RunAndWait(*form));
  check->ExecSQL("drop table sw_stop");
  EXPECT_FALSE(RunAndWait(*form));
  EXPECT_TRUE(Info(*form).contains("doesn't exist")) << Info(*form).toStdString();
}

// The server drops the window's connection: the next run reports it, the one after connects
// again and runs.
TEST(SqlForm, LostConnectionIsReportedAndMadeAgain) {
  SQL_SIDES(sides);
  auto check = test::OpenMysql(sides_server, sides_server.database);
  auto form = sides.NewForm(*sides.mysql);
  TypeSql(form->Editor(), "select connection_id()");
  ASSERT_TRUE(RunAndWait(*form)) << Info(*form).toStdString();
  const QString id = test::Cell(*form, 0, 0);
  ASSERT_FALSE(id.isEmpty());
  check->ExecSQL("kill connection " + id.toStdString());
  EXPECT_FALSE(RunAndWait(*form));
  EXPECT_TRUE(form->InformationIsError());
  EXPECT_TRUE(Info(*form).contains("server", Qt::CaseInsensitive)) << Info(*form).toStdString();
  ASSERT_TRUE(RunAndWait(*form)) << Info(*form).toStdString();
  EXPECT_NE(test::Cell(*form, 0, 0), id);
}

// A script's rows are added up and shown every 1,000 rows while it runs.
TEST(SqlForm, LongScriptShowsProgress) {
  SQL_SIDES(sides);
  auto check = test::OpenMysql(sides_server, sides_server.database);
  check->ExecSQL("drop table if exists sw_many");
  check->ExecSQL("create table sw_many (id int primary key)");
  auto form = sides.NewForm(*sides.mysql);
  QString script;
  for (int i = 1; i <= 2500; ++i) script += QString("insert into sw_many values (%1);\n").arg(i);
  form->SetSqlText(script);
  QStringList seen;
  QObject::connect(&form->Information(), &QPlainTextEdit::textChanged, [&] {
    const QString t = form->Information().toPlainText();
    if (t.startsWith("Executing... ") && !seen.contains(t)) seen << t;
  });
  ASSERT_TRUE(RunAndWait(*form, 120000)) << Info(*form).toStdString();
  EXPECT_EQ(seen, QStringList({"Executing... 1000 Affected", "Executing... 2000 Affected"}));
  EXPECT_TRUE(Info(*form).startsWith("2500 Affected\n")) << Info(*form).toStdString();
  check->ExecSQL("drop table sw_many");
}

// Substitution variables: DEFINE lines, values asked for in "Set Value", and a variable left
// without a value, which stops the run before anything reaches the server.
TEST(SqlForm, SubstitutionVariables) {
  SQL_SIDES(sides);
  auto check = test::OpenMysql(sides_server, sides_server.database);
  check->ExecSQL("drop table if exists sw_subst");
  check->ExecSQL("create table sw_subst (id int)");
  auto form = sides.NewForm(*sides.mysql);
  TypeSql(form->Editor(), "DEFINE tbl = sw_subst\ninsert into &&tbl values (&&first), (&&second)");
  QStringList prompts;
  auto answer = [&](const QString& value) {
    test::WhenModal<QInputDialog>("dlgSetValue", [&, value](QInputDialog* d) {
      prompts << d->windowTitle() + "|" + d->labelText();
      auto* edit = d->findChild<QLineEdit*>();
      ASSERT_NE(edit, nullptr);
      QTest::keyClicks(edit, value);
      QTest::keyClick(edit, Qt::Key_Return);
    });
  };
  answer("7");
  // The second question comes after the first is answered.
  QTimer::singleShot(300, [&] { answer("8"); });
  ASSERT_TRUE(RunAndWait(*form)) << Info(*form).toStdString();
  EXPECT_EQ(prompts, QStringList({"Set Value|Enter value for \"first\"", "Set Value|Enter value for \"second\""}));
  EXPECT_EQ(test::Scalar(*check, "select group_concat(id order by id) from sw_subst"), "7,8");

  // Cancelled: nothing runs, and the message names the variable.
  ReplaceSql(form->Editor(), "delete from sw_subst where id = &&victim");
  test::WhenModal<QInputDialog>("dlgSetValue", [](QInputDialog* d) {
    QTest::keyClick(d->findChild<QLineEdit*>(), Qt::Key_Escape);
  });
  EXPECT_FALSE(RunAndWait(*form));
  EXPECT_TRUE(form->InformationIsError());
  EXPECT_TRUE(Info(*form).contains("\"&&victim\" has no value")) << Info(*form).toStdString();
  EXPECT_EQ(test::Scalar(*check, "select count(*) from sw_subst"), "2");
  check->ExecSQL("drop table sw_subst");
}

// "Stop Execute" ends a long statement within a second on each side; the window runs the next
// statement as usual.
TEST(SqlForm, StopEndsALongStatementWithinASecond) {
  SQL_SIDES(sides);
  struct Case {
    TDBObjectFactory* side;
    const char* sql;
  };
  const Case cases[] = {
      {sides.mysql.get(), "select sleep(30)"},
      {sides.dbf.get(),
       "with recursive c(x) as (select 1 union all select x + 1 from c where x < 2000000000) select count(*) from c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    auto form = sides.NewForm(*c.side);
    TypeSql(form->Editor(), c.sql);
    QSignalSpy spy(form.get(), &TSqlForm::runFinished);
    EXPECT_FALSE(form->Action("actStopFetch")->isEnabled());
    ClickTool(*form, "actExecute");
    ASSERT_TRUE(form->Running());
    EXPECT_TRUE(form->Action("actStopFetch")->isEnabled());
    EXPECT_FALSE(form->Action("actExecute")->isEnabled());
    QTest::qWait(400);  // the statement is on the server now; the window still answers
    ASSERT_TRUE(spy.isEmpty()) << Info(*form).toStdString();
    QElapsedTimer timer;
    timer.start();
    ClickTool(*form, "actStopFetch");
    ASSERT_TRUE(WaitFor([&] { return !spy.isEmpty(); }, 5000));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(spy.front().front().toBool());
    EXPECT_TRUE(form->InformationIsError());
    EXPECT_TRUE(Info(*form).contains("Cancel", Qt::CaseInsensitive)) << Info(*form).toStdString();
    ReplaceSql(form->Editor(), "select 42");
    ASSERT_TRUE(RunAndWait(*form)) << Info(*form).toStdString();
    EXPECT_EQ(test::Cell(*form, 0, 0), "42");
  }
}

// Two SQL windows of one side share its connection, which serves one statement at a time:
// the second says so instead of running.
TEST(SqlForm, SecondWindowWaitsForTheSharedConnection) {
  SQL_SIDES(sides);
  auto first = sides.NewForm(*sides.mysql);
  auto second = sides.NewForm(*sides.mysql);
  TypeSql(first->Editor(), "select sleep(30)");
  ClickTool(*first, "actExecute");
  ASSERT_TRUE(first->Running());
  TypeSql(second->Editor(), "select 1");
  EXPECT_FALSE(RunAndWait(*second));
  EXPECT_TRUE(Info(*second).startsWith("Another SQL window is running a statement on the MySQL connection"))
      << Info(*second).toStdString();
  QSignalSpy spy(first.get(), &TSqlForm::runFinished);
  ClickTool(*first, "actStopFetch");
  ASSERT_TRUE(spy.wait(5000));
  EXPECT_TRUE(RunAndWait(*second)) << Info(*second).toStdString();
}

// With part of the text selected only the selection runs.
TEST(SqlForm, SelectionRunsAlone) {
  SQL_SIDES(sides);
  auto form = sides.NewForm(*sides.mysql);
  TypeSql(form->Editor(), "select 'whole' as w\nselect 'part' as p");
  // Select the second line with the keyboard.
  QTest::keyClick(&form->Editor(), Qt::Key_Home);
  QTest::keyClick(&form->Editor(), Qt::Key_End, Qt::ShiftModifier);
  ASSERT_EQ(form->Editor().selectedText(), "select 'part' as p");
  ASSERT_TRUE(RunAndWait(*form)) << Info(*form).toStdString();
  EXPECT_EQ(test::Cell(*form, 0, 0), "part");
}

// Open and save through the window's dialogs; both go into the recent list, which the open
// button's menu shows; saving an empty editor does nothing.
TEST(SqlForm, OpenSaveAndRecentFiles) {
  SQL_SIDES(sides);
  auto form = sides.NewForm(*sides.mysql);
  const QString saved = QString::fromStdString(sides.dir.File("first"));  // ".sql" is added
  TypeSql(form->Editor(), "select 'from a file' as f");
  test::AnswerFileDialog("dlgSaveSql", saved);
  ClickTool(*form, "actSaveSql");
  QMessageBox* box = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    box = form->findChild<QMessageBox*>("msgSqlSaved");
    return box && box->isVisible();
  }));
  EXPECT_EQ(box->text(), "Sql File \"" + saved + ".sql\" Saved");
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  QFile file(saved + ".sql");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()), "select 'from a file' as f");
  EXPECT_EQ(TSqlMruList(sides.store).Items(), std::vector<std::string>{(saved + ".sql").toStdString()});

  // An empty editor: "Save Sql" opens no dialog.
  ClickTool(*form, "actClearText");
  EXPECT_TRUE(form->Editor().text().isEmpty());
  ClickTool(*form, "actSaveSql");
  QTest::qWait(100);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  // Open another file through the dialog: it is loaded and comes first in the list.
  const std::string other = sides.dir.File("second.sql");
  {
    QFile f(QString::fromStdString(other));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("select 'ü second' as s");
  }
  test::AnswerFileDialog("dlgOpenSql", QString::fromStdString(other));
  ClickTool(*form, "actOpenSqlFile");
  ASSERT_TRUE(WaitFor([&] { return !form->Editor().text().isEmpty(); }, 5000));
  EXPECT_EQ(form->Editor().text(), "select 'ü second' as s");
  EXPECT_EQ(TSqlMruList(sides.store).Items(),
            (std::vector<std::string>{other, (saved + ".sql").toStdString()}));

  // The recent menu lists both; picking the first file opens it again.
  ClickTool(*form, "actClearText");
  auto* button = form->findChild<QToolButton*>("btnOpenSqlFile");
  ASSERT_NE(button, nullptr);
  QMenu* menu = button->menu();
  ASSERT_NE(menu, nullptr);
  QTimer::singleShot(200, [&] {
    ASSERT_TRUE(menu->isVisible());
    QStringList items;
    for (QAction* a : menu->actions()) items << a->text();
    EXPECT_EQ(items, QStringList({QString::fromStdString(other), saved + ".sql"}));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(1)).center());
  });
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() - 4, button->height() / 2));
  ASSERT_TRUE(WaitFor([&] { return !form->Editor().text().isEmpty(); }, 5000));
  EXPECT_EQ(form->Editor().text(), "select 'from a file' as f");

  // A file that can not be read: the reason in the information pane.
  EXPECT_FALSE(form->LoadSqlFile(QString::fromStdString(sides.dir.File("missing.sql"))));
  EXPECT_TRUE(form->InformationIsError());
  EXPECT_TRUE(Info(*form).contains("missing.sql")) << Info(*form).toStdString();
}

// The editor: Ctrl+/ comments and uncomments lines, Ctrl+H replaces, and table and column
// names of the side's catalogue are offered for completion.
TEST(SqlForm, EditorCommentsFindsReplacesAndCompletes) {
  SQL_SIDES(sides);
  auto form = sides.NewForm(*sides.dbf);
  TSqlEditor& editor = form->Editor();
  TypeSql(editor, "select 1\nselect 2");
  QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&editor, Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_EQ(editor.text(), "-- select 1\n-- select 2");
  QTest::keyClick(&editor, Qt::Key_Slash, Qt::ControlModifier);
  EXPECT_EQ(editor.text(), "select 1\nselect 2");

  QTest::keyClick(&editor, Qt::Key_H, Qt::ControlModifier);
  auto* bar = form->findChild<TSqlFindBar*>("pnlFind");
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isVisible());
  auto* find = bar->findChild<QLineEdit*>("edtFind");
  auto* replace = bar->findChild<QLineEdit*>("edtReplace");
  test::TypeInto(find, "select");
  test::TypeInto(replace, "SELECT");
  QTest::mouseClick(bar->findChild<QPushButton*>("btnReplaceAll"), Qt::LeftButton);
  EXPECT_EQ(editor.text(), "SELECT 1\nSELECT 2");
  EXPECT_EQ(bar->Message(), "2 replaced");
  test::TypeInto(find, "nowhere");
  QTest::mouseClick(bar->findChild<QPushButton*>("btnFindNext"), Qt::LeftButton);
  EXPECT_EQ(bar->Message(), "\"nowhere\" not found");
  QTest::keyClick(find, Qt::Key_Escape);
  EXPECT_FALSE(bar->isVisible());

  // The catalogue is read on a connection of its own.
  ASSERT_TRUE(WaitFor([&] {
    return editor.CompletionReady() && editor.CompletionNames().contains("ORDERS", Qt::CaseInsensitive);
  }));
  ReplaceSql(editor, "select * from CUSTO");
  QTest::keyClick(&editor, Qt::Key_Space, Qt::ControlModifier);
  ASSERT_TRUE(WaitFor([&] { return editor.isListActive(); }, 2000));
  QTest::keyClick(&editor, Qt::Key_Return);
  EXPECT_TRUE(editor.text().startsWith("select * from CUSTOMER")) << editor.text().toStdString();
}

// A double click on a memo or a binary cell shows it whole in the "Text" window.
TEST(SqlForm, LongValuesOpenInTheTextWindow) {
  SQL_SIDES(sides);
  auto form = sides.NewForm(*sides.mysql);
  TypeSql(form->Editor(), "select repeat('ab', 3000) as memo, unhex('4A6F00FF') as bin, 'short' as s");
  ASSERT_TRUE(RunAndWait(*form)) << Info(*form).toStdString();
  QTableView* view = form->Grid().View();
  for (int column : {0, 1}) {
    const QRect cell = view->visualRect(view->model()->index(0, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    TTextViewForm* viewer = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      viewer = form->findChild<TTextViewForm*>("TextViewForm");
      return viewer && viewer->isVisible();
    }, 5000));
    EXPECT_EQ(viewer->windowTitle(), "Text");
    EXPECT_EQ(viewer->Text(), column == 0 ? QString("ab").repeated(3000) : QString("4A6F00FF"));
    QTest::mouseClick(viewer->findChild<QPushButton*>("btnClose"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return form->findChild<TTextViewForm*>("TextViewForm") == nullptr; }, 5000));
  }
  // A short text column opens nothing.
  const QPoint shortCell = view->visualRect(view->model()->index(0, 2)).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, shortCell);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, shortCell);
  QTest::qWait(50);
  EXPECT_EQ(form->findChild<TTextViewForm*>("TextViewForm"), nullptr);
}

// Other windows show a result through ShowResultModal: a modal window with the rows, freed
// when closed.
TEST(SqlForm, ShowResultModal) {
  SQL_SIDES(sides);
  QPointer<TSqlForm> form = new TSqlForm(nullptr, &sides.store);
  form->SetFactory(sides.mysql.get());
  form->SetSqlText("select 'shown' as s");
  QSignalSpy spy(form.data(), &TSqlForm::runFinished);
  form->ShowResultModal();
  ASSERT_TRUE(spy.wait(20000));
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->isModal());
  EXPECT_EQ(test::Cell(*form, 0, 0), "shown");
  form->close();
  ASSERT_TRUE(WaitFor([&] { return form.isNull(); }, 5000));
}

TEST(SqlForm, SqlMessageWindow) {
  TSqlMessageForm form;
  form.ShowSql("create table t (id int)");
  form.ShowMessageText("Table t created.", false);
  EXPECT_EQ(form.windowTitle(), "Sql Message");
  EXPECT_EQ(form.Editor().text(), "create table t (id int)");
  EXPECT_TRUE(form.Editor().isReadOnly());
  EXPECT_NE(form.MessageLabel().palette().color(QPalette::WindowText), QColor(Qt::red));
  form.ShowMessageText("Table 't' already exists", true);
  EXPECT_EQ(form.MessageLabel().text(), "Table 't' already exists");
  EXPECT_EQ(form.MessageLabel().palette().color(QPalette::WindowText), QColor(Qt::red));
  form.show();
  QTest::mouseClick(form.findChild<QPushButton*>("btnClose"), Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace veltrastor::ui
