// The create-table dialog in its three uses, driven by clicks and typing: the wizard's "Create
// New Table" for a DBF table mapped to MySQL, a database tree's "Create Table" (with a CREATE
// the server refuses, which keeps the dialog and what was typed), and "View Table Struct"
// (read-only: "OK" creates nothing). What "View SQL" shows is what the server then has. Editing
// the grids (insert, delete, the "Not Null" rule, the field type mode, the checks) is tried on
// the dialog alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>

#include "DatabaseTreeTestSupport.h"
#include "DialogTestSupport.h"
#include "LogonTestSupport.h"
#include "app/GlobalStores.h"
#include "app/Veltrastor.h"
#include "dbf/DbfTable.h"
#include "schema/CreateTableForm.h"
#include "schema/MysqlTableCreator.h"
#include "session/DBConvertObjectFactory.h"
#include "session/SourceOptions.h"
#include "support/MysqlTestSupport.h"
#include "support/TestSupport.h"
#include "ui/create/CreateTableCommand.h"
#include "ui/create/CreateTableDlg.h"
#include "ui/sql/SqlEditor.h"
#include "ui/sql/SqlMessageForm.h"

namespace veltrastor::test {
namespace {

using ui::TCreateTableDlg;

QCheckBox* Box(QTableWidget* grid, int row, int column) {
  return qobject_cast<QCheckBox*>(grid->cellWidget(row, column));
}
QComboBox* Combo(QTableWidget* grid, int row, int column) {
  return qobject_cast<QComboBox*>(grid->cellWidget(row, column));
}

// Double-clicks the cell and types `text` into its editor, ending with Return.
void TypeInCell(QTableWidget* grid, int row, int column, const QString& text) {
  // Fails the calling test through ASSERT_NE when the cell has no item, such as a cell that holds
  // a widget instead.
  QTableWidgetItem* item = grid->item(row, column);
  ASSERT_NE(item, nullptr);
  grid->scrollToItem(item);
  const QPoint at = grid->visualItemRect(item).center();
  // The single click makes the cell current, and the double-click then opens its editor; both land
  // on the cell's centre after scrolling, so a row below the visible part can still be reached.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
  QLineEdit* editor = nullptr;
  // The editor is a QLineEdit created inside the viewport; it is polled for up to 3000 ms, and
  // when several are visible the last one found is used.
  ASSERT_TRUE(WaitFor(
      [&] {
        for (auto* e : grid->viewport()->findChildren<QLineEdit*>())
          if (e->isVisible()) editor = e;
        return editor != nullptr;
      },
      3000));
  TypeInto(editor, text);
  // Return commits the typed text to the item, and processEvents lets that commit land before the
  // caller reads the grid.
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();
}

// Reads a whole column top to bottom: a cell that holds a widget is read as a combo's current
// text, and any other cell as its item's text, so the data type column comes back as the chosen
// types.
QStringList Column(QTableWidget* grid, int column) {
  QStringList out;
  for (int r = 0; r < grid->rowCount(); ++r)
    out << (grid->cellWidget(r, column) ? Combo(grid, r, column)->currentText() : grid->item(r, column)->text());
  return out;
}

// Clicks "OK" and returns the "Sql Message" window it opens (after checking its text starts
// with `message`); closes it with "Close".
QString OkAndReadSqlMessage(TCreateTableDlg& dialog, const QString& message, QString* sql = nullptr) {
  // Needs the dialog to pass its checks, because only then does the "Sql Message" window appear; a
  // check's message box would leave this wait to run out.
  Click(Find<QPushButton>(&dialog, "OKBtn"));
  auto& form = dialog.SqlMessage();
  // The wait is long (20 s) because the window shows only after the statement has run on the
  // server.
  EXPECT_TRUE(WaitFor([&] { return form.isVisible(); }, 20000));
  const QString text = form.MessageLabel().text();
  EXPECT_TRUE(text.startsWith(message)) << text.toStdString();
  // Reads the editor only when the caller passed `sql`, which gives the statement exactly as it
  // was sent.
  if (sql) *sql = form.Editor().text();
  Click(Find<QPushButton>(&form, "btnClose"));
  QApplication::processEvents();
  return text;
}

// Leaves the dialog in the form view whatever view it started in, and checks the button caption in
// each state: "View SQL" while the SQL shows, "View Form" after switching back.
QString ViewSql(TCreateTableDlg& dialog) {
  auto* change = Find<QToolButton>(&dialog, "btnChangeView");
  if (!dialog.ShowsSql()) Click(change);
  EXPECT_EQ(change->text(), "View SQL");
  const QString sql = dialog.SqlEditor().text();
  Click(change);
  EXPECT_EQ(change->text(), "View Form");
  return sql;
}

// column|type|nullable|key of every column of `schema`.`table`, display widths of whole
// numbers dropped (the server writes int(11) for int).
std::vector<std::string> ServerColumns(TDacConnection& c, const std::string& schema, const std::string& table) {
  // The regex strips a display width from whole-number types only, so "int(11)" becomes "int"
  // while "decimal(10,2)" and "varchar(30)" stay as they are; the quadruple backslashes become one
  // escaped parenthesis after both C++ and SQL unescaping. A row reads like "id|int|NO|PRI".
  return QueryRows(c,
                   "select column_name, regexp_replace(column_type, "
                   "'^(tinyint|smallint|mediumint|int|bigint)\\\\([0-9]+\\\\)', '\\\\1'), is_nullable, column_key "
                   "from information_schema.columns where table_schema = '" +
                       schema + "' and table_name = '" + table + "' order by ordinal_position",
                   "|", "NULL");
}

std::vector<std::string> ServerIndexes(TDacConnection& c, const std::string& schema, const std::string& table) {
  // One row per index: its columns joined in index order without spaces, and min(non_unique),
  // which is 0 for a primary or unique index and 1 otherwise, as in "ix_status|status,custid|1".
  return QueryRows(c,
                   "select index_name, group_concat(column_name order by seq_in_index), min(non_unique) from "
                   "information_schema.statistics where table_schema = '" +
                       schema + "' and table_name = '" + table + "' group by index_name order by index_name",
                   "|", "NULL");
}

// The dialog's columns as ServerColumns writes them: name|type|YES or NO|PRI, UNI or "".
std::vector<std::string> DialogColumns(TCreateTableDlg& dialog, const StringList& unique = {}) {
  std::vector<std::string> out;
  QTableWidget& g = dialog.ColumnGrid();
  for (int r = 0; r < g.rowCount(); ++r) {
    const std::string name = g.item(r, kColFieldName)->text().toStdString();
    const bool key = Box(&g, r, kColPrimaryKey)->isChecked();
    // A key column, or one named in `unique`, counts as NOT NULL even with its box unticked,
    // because the server reports such columns that way.
    const bool notNull = Box(&g, r, kColNotNull)->isChecked() || key || unique.IndexOf(name) >= 0;
    // PRI wins over UNI; for example, with unique {"note"} and "Not Null" unticked, the row is
    // "note|varchar(20)|NO|UNI".
    out.push_back(name + "|" + Combo(&g, r, kColDataType)->currentText().toStdString() + "|" +
                  (notNull ? "NO" : "YES") + "|" + (key ? "PRI" : unique.IndexOf(name) >= 0 ? "UNI" : ""));
  }
  return out;
}

// The wizard's use: a DBF source table and the private server as the target, published as the
// application publishes them.
class WizardWorld {
 public:
  // The comma expression runs RegisterAllKinds before source_ is built with "Dbf"; members are
  // initialised in declaration order, so target_ ("Mysql") is built after the registration as
  // well.
  explicit WizardWorld(const MysqlServer& server, const std::string& schema)
      : schema_(schema), source_((RegisterAllKinds(), "Dbf")), target_("Mysql") {
    folder_ = dir_.File("dbf");
    std::filesystem::copy(std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf", folder_);
    admin_ = OpenTestMysql(server);
    // Dropping and recreating the schema gives every run an empty utf8mb4 database, whatever an
    // earlier run left behind.
    admin_->ExecSQL("drop database if exists " + schema_);
    admin_->ExecSQL("create database " + schema_ + " character set utf8mb4");
    source_.GetLogon().LogonByParams(StringList({"dbf_database=" + folder_}));
    target_.GetLogon().LogonByParams(StringList({"server=" + server.host, "port=" + std::to_string(server.port),
                                                 "username=" + server.user, "password=" + server.password,
                                                 "database=" + schema_}));
    sourceConvert_ = std::make_unique<TDBConvertObjectFactory>(&source_);
    targetConvert_ = std::make_unique<TDBConvertObjectFactory>(&target_);
    // The factories are published in the process-wide stores, the same way the application
    // publishes them, so dialog code that reads the stores finds this source and this target.
    DBGlobalStore::SourceDBObjectFactory() = &source_;
    DBGlobalStore::DestDBObjectFactory() = &target_;
    DBConvertGlobalStore::SourceConvertObjectFactory() = sourceConvert_.get();
    DBConvertGlobalStore::DestConvertObjectFactory() = targetConvert_.get();
  }
  // The store pointers are reset before the members are destroyed, so nothing in the stores still
  // points at the factories once they are gone; after that the test schema is dropped.
  ~WizardWorld() {
    DBGlobalStore::SourceDBObjectFactory() = nullptr;
    DBGlobalStore::DestDBObjectFactory() = nullptr;
    DBConvertGlobalStore::SourceConvertObjectFactory() = nullptr;
    DBConvertGlobalStore::DestConvertObjectFactory() = nullptr;
    admin_->ExecSQL("drop database if exists " + schema_);
  }
  TDBObjectFactory& Target() { return target_; }
  TDacConnection& Admin() { return *admin_; }

 private:
  std::string schema_;
  TempDir dir_;
  std::string folder_;
  // Held by value; the convert factories keep their addresses, and since those unique_ptrs are
  // declared later they are destroyed first.
  TDBObjectFactory source_;
  TDBObjectFactory target_;
  std::unique_ptr<TDBConvertObjectFactory> sourceConvert_, targetConvert_;
  std::unique_ptr<TDacConnection> admin_;
};

TEST(CreateTableDialog, WizardCreatesTheMappedDbfTableAsItsSqlShows) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  const std::string schema = "vt_ct_wizard";
  WizardWorld world(server, schema);
  TTableSourceOptions source;
  source.TableName = "ORDERS";

  QString shownSql, ranSql;
  StringList mappedTypes;
  // The callback gets the dialog when it is shown and drives it from there; drive.Ran() tells
  // afterwards whether it ran at all.
  WhenShown drive("CreateTableDlg", [&](QWidget* w) {
    auto& dialog = *qobject_cast<TCreateTableDlg*>(w);
    QTableWidget* grid = &dialog.ColumnGrid();
    // The DBF name "ORDERS" is proposed in lower case, and so are the field names checked below.
    EXPECT_EQ(Find<QLineEdit>(w, "edtTableName")->text(), "orders");
    auto* schemaBox = Find<QComboBox>(w, "cbbSchema");
    EXPECT_TRUE(schemaBox->isVisible());
    EXPECT_EQ(schemaBox->currentText().toStdString(), schema);
    EXPECT_EQ(Column(grid, kColFieldName), QStringList({"orderno", "custid", "ordered", "total", "items", "status"}));
    const QStringList types = Column(grid, kColDataType);
    for (const QString& t : types) {
      EXPECT_FALSE(t.isEmpty());
      // The mapped types are kept so they can be compared later with what the server reports for
      // each column.
      mappedTypes.Add(t.toStdString());
    }

    // Every row to the long text mode and back to the mapped types.
    auto* mode = Find<QComboBox>(w, "cbbFieldTypeMode");
    EXPECT_EQ(mode->currentText(), "Auto Detect");
    mode->setFocus();
    // End picks the last mode, which sets every row to the same long text type; Home goes back to
    // "Auto Detect", and that must bring back exactly the first mapped types.
    QTest::keyClick(mode, Qt::Key_End);
    const QString longText = mode->currentText();
    EXPECT_NE(longText, "Auto Detect");
    for (const QString& t : Column(grid, kColDataType)) EXPECT_EQ(t, longText);
    QTest::keyClick(mode, Qt::Key_Home);
    EXPECT_EQ(Column(grid, kColDataType), types);

    // The order number becomes the key (which ticks "Not Null"); an index on the status.
    SetChecked(Box(grid, 0, kColPrimaryKey), true);
    EXPECT_TRUE(Box(grid, 0, kColNotNull)->isChecked());
    auto* pages = Find<QTabWidget>(w, "pcDesign");
    ShowTab(pages, 1);
    Click(Find<QPushButton>(w, "btnInsertIndex"));
    ASSERT_EQ(dialog.IndexGrid().rowCount(), 1);
    TypeInCell(&dialog.IndexGrid(), 0, kIdxName, "ix_status");
    // Typed with a space after the comma; the server lists the index as "status,custid", in the
    // order typed.
    TypeInCell(&dialog.IndexGrid(), 0, kIdxColumns, "status, custid");
    ShowTab(pages, 0);

    shownSql = ViewSql(dialog);
    EXPECT_TRUE(shownSql.startsWith(QString::fromStdString("create table `" + schema + "`.`orders` (")))
        << shownSql.toStdString();
    OkAndReadSqlMessage(dialog, "Table created.", &ranSql);
  });

  std::string created;
  // Returns true and writes the created table's name into `created` once the dialog has created
  // the table.
  EXPECT_TRUE(ui::CreateDestTableWithDialog(nullptr, source, world.Target(), schema, created));
  EXPECT_TRUE(drive.Ran());
  EXPECT_EQ(created, "orders");
  EXPECT_EQ(ranSql, shownSql);

  // The server has what the dialog showed: names, the mapped types, the key and the index.
  const StringList names({"orderno", "custid", "ordered", "total", "items", "status"});
  std::vector<std::string> expected;
  // Row 0 becomes "orderno|<type>|NO|PRI"; row 5 becomes "status|<type>|YES|MUL", because status
  // is the first column of a non-unique index; custid, the second index column, gets no key mark.
  for (size_t i = 0; i < names.Count(); ++i)
    expected.push_back(names[i] + "|" + mappedTypes[i] + "|" + (i == 0 ? "NO|PRI" : i == 5 ? "YES|MUL" : "YES|"));
  EXPECT_EQ(ServerColumns(world.Admin(), schema, "orders"), expected);
  EXPECT_EQ(ServerIndexes(world.Admin(), schema, "orders"),
            (std::vector<std::string>{"ix_status|status,custid|1", "PRIMARY|orderno|0"}));
}

TEST(CreateTableDialog, WizardProposesTheQueryColumnsWithMappedTypes) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  const std::string schema = "vt_ct_query";
  WizardWorld world(server, schema);
  TQuerySourceOptions source;
  // Two result columns whose names differ only in case.
  source.Sql = "select CUSTID, NAME, CITY as name, SINCE from CUSTOMER";
  // Reads the query's result columns, which are what the dialog proposes as the new table's
  // columns.
  source.ReadSourceSample();

  bool cancelled = false;
  WhenShown drive("CreateTableDlg", [&](QWidget* w) {
    auto& dialog = *qobject_cast<TCreateTableDlg*>(w);
    EXPECT_EQ(Find<QLineEdit>(w, "edtTableName")->text(), "data");
    EXPECT_EQ(Column(&dialog.ColumnGrid(), kColFieldName), QStringList({"custid", "name", "name_001", "since"}));
    const QStringList types = Column(&dialog.ColumnGrid(), kColDataType);
    for (const QString& t : types) EXPECT_FALSE(t.isEmpty());
    EXPECT_EQ(types[3], "date");
    Click(Find<QPushButton>(w, "CancelBtn"));
    cancelled = true;
  });
  // Starts at a non-empty value to show that a cancel clears the output to "".
  std::string created = "stale";
  EXPECT_FALSE(ui::CreateDestTableWithDialog(nullptr, source, world.Target(), schema, created));
  EXPECT_TRUE(cancelled);
  EXPECT_EQ(created, "");
  // The cancel leaves the schema with no tables.
  EXPECT_TRUE(QueryRows(world.Admin(), "show tables from " + schema, "|", "NULL").empty());
}

TEST(CreateTableDialog, TreeCreatesATableAndARefusedCreateKeepsTheDialog) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server, "vt_ct_tree");
  QTreeWidget* tree = w.Tree(false);
  OpenNode(tree, Node(tree, {"Tables"}));

  QString failure;
  WhenShown drive("CreateTableDlg", [&](QWidget* widget) {
    auto& dialog = *qobject_cast<TCreateTableDlg*>(widget);
    QTableWidget* grid = &dialog.ColumnGrid();
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_EQ(Find<QComboBox>(widget, "cbbSchema")->currentText(), "vt_ct_tree");
    // b_orders already exists in this schema with three rows, so the first CREATE is refused.
    TypeInto(Find<QLineEdit>(widget, "edtTableName"), "b_orders");  // already there
    Click(Find<QPushButton>(widget, "btnInsertColumn"));
    TypeInCell(grid, 0, kColFieldName, "id");
    TypeInto(Combo(grid, 0, kColDataType), "int");
    SetChecked(Box(grid, 0, kColPrimaryKey), true);
    // The new row goes after the selected row 0 and becomes row 1.
    Click(Find<QPushButton>(widget, "btnInsertColumn"));  // after the selected row
    ASSERT_EQ(grid->rowCount(), 2);
    TypeInCell(grid, 1, kColFieldName, "label");
    TypeInto(Combo(grid, 1, kColDataType), "varchar(30)");
    SetChecked(Box(grid, 1, kColNotNull), true);

    // Refused by the server: the message says why, the dialog keeps everything.
    failure = OkAndReadSqlMessage(dialog, "Table create failed.");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.Created());
    EXPECT_EQ(Find<QLineEdit>(widget, "edtTableName")->text(), "b_orders");
    EXPECT_EQ(Column(grid, kColFieldName), QStringList({"id", "label"}));
    EXPECT_EQ(Column(grid, kColDataType), QStringList({"int", "varchar(30)"}));
    EXPECT_TRUE(Box(grid, 0, kColPrimaryKey)->isChecked());

    TypeInto(Find<QLineEdit>(widget, "edtTableName"), "ct_people");
    const QString shown = ViewSql(dialog);
    QString ran;
    OkAndReadSqlMessage(dialog, "Table created.", &ran);
    EXPECT_EQ(ran, shown);
  });
  // With a null node the popup targets the tree itself, as a "Create Table" on no particular
  // table.
  Popup(tree, nullptr, "Create Table");
  ASSERT_TRUE(WaitFor([&] { return drive.Ran(); }));
  // The failure text carries the server's reason and the table it named.
  EXPECT_TRUE(failure.contains("already exists")) << failure.toStdString();
  EXPECT_TRUE(failure.contains("b_orders")) << failure.toStdString();

  // The tree shows the new table; the server has it as designed.
  ASSERT_TRUE(WaitFor([&] { return Node(tree, {"Tables", "ct_people"}) != nullptr; }));
  EXPECT_EQ(ServerColumns(w.Admin(), "vt_ct_tree", "ct_people"),
            (std::vector<std::string>{"id|int|NO|PRI", "label|varchar(30)|NO|"}));
  // The count of 3 shows the old table kept its rows.
  EXPECT_EQ(QueryRows(w.Admin(), "select count(*) from vt_ct_tree.b_orders", "|", "NULL"),
            std::vector<std::string>{"3"});  // the refused CREATE left the old table alone
}

TEST(CreateTableDialog, ViewTableStructIsReadOnlyAndOkCreatesNothing) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server, "vt_ct_struct");
  // The extra index gives the index grid one row to show.
  w.Sql("create index ix_note on b_orders (note)");
  QTreeWidget* tree = w.Tree(false);
  OpenNode(tree, Node(tree, {"Tables"}));
  ClickNode(tree, Node(tree, {"Tables", "b_orders"}));
  // The menu item is enabled once a table node is selected.
  ASSERT_TRUE(w.View(false)->MenuItem("View Table Struct")->isEnabled());

  QString sql;
  bool messageShown = false;
  WhenShown drive("CreateTableDlg", [&](QWidget* widget) {
    auto& dialog = *qobject_cast<TCreateTableDlg*>(widget);
    EXPECT_TRUE(dialog.ViewOnly());
    for (const char* name : {"btnInsertColumn", "btnDeleteColumn", "btnInsertIndex", "btnDeleteIndex"})
      EXPECT_FALSE(Find<QPushButton>(widget, name)->isVisible()) << name;
    EXPECT_EQ(Find<QLineEdit>(widget, "edtTableName")->text(), "b_orders");
    EXPECT_TRUE(Find<QLineEdit>(widget, "edtTableName")->isReadOnly());
    EXPECT_FALSE(Find<QComboBox>(widget, "cbbFieldTypeMode")->isEnabled());
    EXPECT_EQ(DialogColumns(dialog), (std::vector<std::string>{"id|int|NO|PRI", "total|decimal(10,2)|YES|",
                                                               "note|varchar(20)|YES|"}));
    // In read-only mode even the "Not Null" boxes are disabled.
    EXPECT_FALSE(Box(&dialog.ColumnGrid(), 1, kColNotNull)->isEnabled());
    EXPECT_EQ(Column(&dialog.IndexGrid(), kIdxName), QStringList({"ix_note"}));
    EXPECT_EQ(Column(&dialog.IndexGrid(), kIdxColumns), QStringList({"note"}));
    sql = ViewSql(dialog);
    // In read-only mode OK only closes; no SQL message window opens.
    Click(Find<QPushButton>(widget, "OKBtn"));
    QApplication::processEvents();
    messageShown = dialog.SqlMessage().isVisible();
    EXPECT_FALSE(dialog.isVisible());
  });
  Popup(tree, Node(tree, {"Tables", "b_orders"}), "View Table Struct");
  ASSERT_TRUE(WaitFor([&] { return drive.Ran(); }));
  EXPECT_FALSE(messageShown);
  EXPECT_TRUE(sql.startsWith("create table `vt_ct_struct`.`b_orders` (")) << sql.toStdString();
  EXPECT_TRUE(sql.contains("create index `ix_note`")) << sql.toStdString();
  // The schema still has only its three tables, so viewing created nothing.
  EXPECT_EQ(QueryRows(w.Admin(), "show tables from vt_ct_struct", "|", "NULL"),
            (std::vector<std::string>{"a_items", "b_orders", "v_big"}));
}

TEST(CreateTableDialog, TheDbfTreeCreatesATableFileAndShowsStructures) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server, "vt_ct_dbftree");
  QTreeWidget* tree = w.Tree(true);
  QAction* create = w.View(true)->MenuItem("Create Table");
  EXPECT_EQ(create->toolTip(), "Create New Table");
  // Sorted file names of the folder, so the listings before and after can be compared directly.
  auto Files = [](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = Files(w.Folder());

  // A DBF table's structure shows as the folder's catalogue describes it; OK creates nothing.
  OpenNode(tree, Node(tree, {"Tables"}));
  QTreeWidgetItem* tables = Node(tree, {"Tables"});
  QTreeWidgetItem* orders = nullptr;
  // The node text is compared without case, since a DBF table may be listed in either case.
  for (int i = 0; tables && i < tables->childCount(); ++i)
    if (tables->child(i)->text(0).compare("orders", Qt::CaseInsensitive) == 0) orders = tables->child(i);
  ASSERT_NE(orders, nullptr);
  QStringList names;
  WhenShown view("CreateTableDlg", [&](QWidget* widget) {
    auto& dialog = *qobject_cast<TCreateTableDlg*>(widget);
    names = Column(&dialog.ColumnGrid(), kColFieldName);
    // A DBF folder has no schemas, so the schema box is hidden.
    EXPECT_FALSE(Find<QComboBox>(widget, "cbbSchema")->isVisible());
    Click(Find<QPushButton>(widget, "OKBtn"));
  });
  Popup(tree, orders, "View Table Struct");
  ASSERT_TRUE(WaitFor([&] { return view.Ran(); }));
  // DBF field names show upper case, as the file stores them.
  EXPECT_EQ(names, QStringList({"ORDERNO", "CUSTID", "ORDERED", "TOTAL", "ITEMS", "STATUS"}));
  EXPECT_EQ(Files(w.Folder()), before);

  // A new table: its file comes into the folder with the fields as designed.
  WhenShown drive("CreateTableDlg", [&](QWidget* widget) {
    auto& dialog = *qobject_cast<TCreateTableDlg*>(widget);
    QTableWidget* grid = &dialog.ColumnGrid();
    TypeInto(Find<QLineEdit>(widget, "edtTableName"), "people");
    Click(Find<QPushButton>(widget, "btnInsertColumn"));
    TypeInCell(grid, 0, kColFieldName, "name");
    TypeInto(Combo(grid, 0, kColDataType), "char(20)");
    Click(Find<QPushButton>(widget, "btnInsertColumn"));
    TypeInCell(grid, 1, kColFieldName, "born");
    TypeInto(Combo(grid, 1, kColDataType), "date");
    OkAndReadSqlMessage(dialog, "Table created.");
  });
  Popup(tree, nullptr, "Create Table");
  ASSERT_TRUE(WaitFor([&] { return drive.Ran(); }));
  const std::string file = w.Folder() + "/people.DBF";
  ASSERT_TRUE(std::filesystem::exists(file));
  auto table = TDBFDBase::OpenTable(file);
  // The file must have at least the two fields designed; anything beyond them is not checked.
  ASSERT_EQ(table->FieldCount() >= 2, true);
  // DBF field names are stored upper case, so "name" reads back as "NAME".
  EXPECT_EQ(table->Field(0).name, "NAME");
  EXPECT_EQ(table->Field(0).type, 'C');
  // char(20) becomes a 'C' field of length 20, and date becomes a 'D' field.
  EXPECT_EQ(table->Field(0).length, 20u);
  EXPECT_EQ(table->Field(1).name, "BORN");
  EXPECT_EQ(table->Field(1).type, 'D');
  // The tree may list the new table as "people" or "PEOPLE".
  ASSERT_TRUE(WaitFor([&] { return Node(tree, {"Tables", "people"}) != nullptr || Node(tree, {"Tables", "PEOPLE"}) != nullptr; }));
}

// The dialog alone (its creator needs no server for editing and checking).
class CreateTableDialogEditing : public ::testing::Test {
 protected:
  // The creator is set before the dialog is shown, and the test waits for the window to be exposed
  // and active so the simulated clicks and keys reach it.
  void SetUp() override {
    dialog.SetTableCreator(&creator);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  }
  // Waits up to 3 s for the dialog's "msgCreateTable" message box.
  QMessageBox* Box() { return WaitForBox(&dialog, "msgCreateTable", 3000); }

  // Declared before the dialog, so it is destroyed after the dialog that holds its address.
  TMysqlTableCreator creator;
  TCreateTableDlg dialog;
};

TEST_F(CreateTableDialogEditing, InsertDeleteAndTheNotNullRule) {
  QTableWidget* grid = &dialog.ColumnGrid();
  // Deleting from an empty grid does nothing; inserting into it puts the row at the top.
  Click(Find<QPushButton>(&dialog, "btnDeleteColumn"));
  // A short 200 ms wait that finds no box shows that deleting from an empty grid asks nothing.
  EXPECT_EQ(WaitForBox(&dialog, "msgCreateTable", 200), nullptr);
  Click(Find<QPushButton>(&dialog, "btnInsertColumn"));
  TypeInCell(grid, 0, kColFieldName, "b");
  // A row inserted after the selected one.
  Click(Find<QPushButton>(&dialog, "btnInsertColumn"));
  TypeInCell(grid, 1, kColFieldName, "c");
  // Selecting row 0 makes the next insert land at row 1, which pushes "c" down to row 2.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 0)).center());
  Click(Find<QPushButton>(&dialog, "btnInsertColumn"));
  TypeInCell(grid, 1, kColFieldName, "between");
  EXPECT_EQ(Column(grid, kColFieldName), QStringList({"b", "between", "c"}));

  // Unticking "Not Null" unticks the key and the counter.
  SetChecked(::veltrastor::test::Box(grid, 0, kColAutoIncrement), true);
  SetChecked(::veltrastor::test::Box(grid, 0, kColPrimaryKey), true);
  EXPECT_TRUE(::veltrastor::test::Box(grid, 0, kColNotNull)->isChecked());
  SetChecked(::veltrastor::test::Box(grid, 0, kColNotNull), false);
  EXPECT_FALSE(::veltrastor::test::Box(grid, 0, kColPrimaryKey)->isChecked());
  EXPECT_FALSE(::veltrastor::test::Box(grid, 0, kColAutoIncrement)->isChecked());

  // Deleting the selected row.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 0)).center());
  Click(Find<QPushButton>(&dialog, "btnDeleteColumn"));
  EXPECT_EQ(Column(grid, kColFieldName), QStringList({"b", "c"}));

  // The index page: without a selection, deleting asks for one.
  ShowTab(Find<QTabWidget>(&dialog, "pcDesign"), 1);
  Click(Find<QPushButton>(&dialog, "btnInsertIndex"));
  Click(Find<QPushButton>(&dialog, "btnInsertIndex"));
  // Both the selection and the current index are cleared, so the delete has no row to act on.
  dialog.IndexGrid().clearSelection();
  dialog.IndexGrid().setCurrentIndex({});
  Click(Find<QPushButton>(&dialog, "btnDeleteIndex"));
  EXPECT_EQ(Answer(Box()), "Please select the INDEX you want to delete.");
  // The asked-for selection leaves both index rows in place.
  EXPECT_EQ(dialog.IndexGrid().rowCount(), 2);
}

TEST_F(CreateTableDialogEditing, ChecksShowTheirMessageAndSelectTheCell) {
  QTableWidget* grid = &dialog.ColumnGrid();
  Click(Find<QPushButton>(&dialog, "OKBtn"));
  EXPECT_EQ(Answer(Box()), "Please input Table Name");
  // After the message, focus goes back to the name field; on failure the test prints which widget
  // has focus instead.
  EXPECT_TRUE(WaitFor([&] { return Find<QLineEdit>(&dialog, "edtTableName")->hasFocus(); }, 2000))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");

  TypeInto(Find<QLineEdit>(&dialog, "edtTableName"), "t");
  Click(Find<QPushButton>(&dialog, "OKBtn"));
  EXPECT_EQ(Answer(Box()), "No Field, Please add");

  // Each "name=type" entry becomes one row: "id" of type int and "memo" of type text.
  dialog.LoadColumnList(StringList({"id=int", "memo=text"}));
  SetChecked(::veltrastor::test::Box(grid, 1, kColPrimaryKey), true);
  Click(Find<QPushButton>(&dialog, "OKBtn"));
  // The check unticks the key on the text column and selects that cell: row 1, zero-based, is the
  // second row.
  EXPECT_EQ(Answer(Box()), "can not set primary key to data type text");
  EXPECT_FALSE(::veltrastor::test::Box(grid, 1, kColPrimaryKey)->isChecked());
  EXPECT_EQ(grid->currentRow(), 1);
  EXPECT_EQ(grid->currentColumn(), kColPrimaryKey);

  // "ID" clashes with "id" without regard to case; the message counts rows from 1, while
  // currentRow counts from 0.
  TypeInCell(grid, 1, kColFieldName, "ID");
  Click(Find<QPushButton>(&dialog, "OKBtn"));
  EXPECT_EQ(Answer(Box()), "Duplicate column name \"ID\" at row 1 and row 2");
  EXPECT_EQ(grid->currentRow(), 1);
  EXPECT_EQ(grid->currentColumn(), kColFieldName);

  TypeInCell(grid, 1, kColFieldName, "memo");
  auto* pages = Find<QTabWidget>(&dialog, "pcDesign");
  ShowTab(pages, 1);
  // Two index rows with the same name "idx_a".
  for (int i = 0; i < 2; ++i) {
    Click(Find<QPushButton>(&dialog, "btnInsertIndex"));
    TypeInCell(&dialog.IndexGrid(), i, kIdxName, "idx_a");
    TypeInCell(&dialog.IndexGrid(), i, kIdxColumns, "id");
  }
  ShowTab(pages, 0);
  Click(Find<QPushButton>(&dialog, "OKBtn"));
  EXPECT_EQ(Answer(Box()), "Duplicate index name \"idx_a\" at row 1 and row 2");
  // The check switches to the index page to show the duplicate row.
  EXPECT_EQ(pages->currentIndex(), 1);
  EXPECT_EQ(dialog.IndexGrid().currentRow(), 1);
}

}  // namespace
}  // namespace veltrastor::test

namespace veltrastor::test {
namespace {

TEST_F(CreateTableDialogEditing, TheSplitButtonsMenuSwitchesViewsAndTheSizeIsKept) {
  TypeInto(Find<QLineEdit>(&dialog, "edtTableName"), "t");
  dialog.LoadColumnList(StringList({"a=int"}));
  auto* change = Find<QToolButton>(&dialog, "btnChangeView");
  // Opens the split button's menu through its arrow and clicks the action whose caption matches.
  auto pick = [&](const QString& caption) {
    WhenShown menu("pmChangeView", [&](QWidget* w) {
      auto* m = qobject_cast<QMenu*>(w);
      for (QAction* a : m->actions())
        if (a->text() == caption) QTest::mouseClick(m, Qt::LeftButton, {}, m->actionGeometry(a).center());
    });
    // The arrow part of the split button opens the menu.
    QTest::mouseClick(change, Qt::LeftButton, {}, QPoint(change->width() - 4, change->height() / 2));
    EXPECT_TRUE(WaitFor([&] { return menu.Ran(); }, 3000));
    QApplication::processEvents();
  };
  pick("View SQL");
  EXPECT_TRUE(dialog.ShowsSql());
  EXPECT_EQ(change->text(), "View SQL");
  // With no schema chosen, the table name in the statement is not qualified.
  EXPECT_TRUE(dialog.SqlEditor().text().startsWith("create table `t` (")) << dialog.SqlEditor().text().toStdString();
  EXPECT_TRUE(dialog.SqlEditor().isReadOnly());
  pick("View Form");
  EXPECT_FALSE(dialog.ShowsSql());
  EXPECT_EQ(change->text(), "View Form");

  // The next dialog opens at the size this one had when it closed.
  dialog.resize(811, 533);
  Click(Find<QPushButton>(&dialog, "CancelBtn"));
  EXPECT_FALSE(dialog.Created());
  // A fresh dialog already has the closed one's size, so the size is kept beyond a single
  // instance.
  TCreateTableDlg next;
  EXPECT_EQ(next.size(), QSize(811, 533));
}

}  // namespace
}  // namespace veltrastor::test
