// The database trees of the main window against a copy of the sample DBF folder and a schema
// of its own on the private server: what both trees show after a logon (tables, and a table's
// columns once it is opened, as the catalogue has them), a refresh after tables were made and
// dropped that keeps what was open, the popup menu and "Drop Table", the schema box, a table
// dropped meanwhile, a server that cannot be reached, and the trees cleared at logoff.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>

#include "DatabaseTreeTestSupport.h"
#include "db/DBDictionary.h"
#include "db/DBObjectCatalog.h"

namespace veltrastor::ui {
namespace {

using namespace veltrastor::test;

QStringList ServerRows(TDacConnection& c, const std::string& sql) {
  QStringList out;
  for (const std::string& row : QueryRows(c, sql, "  ", "NULL")) out << QString::fromStdString(row);
  return out;
}

QStringList ColumnLines(TDBDictionary& d, const std::string& schema, const std::string& table) {
  QStringList out;
  for (const std::string& nameType : d.GetDBFieldTypes(schema, table)) out << QString::fromStdString(ColumnLine(nameType));
  return out;
}

TEST(DatabaseTree, BothTreesAfterLogonListTablesAndReadColumnsWhenATableIsOpened) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server);

  // Source: a DBF folder has no schemas; the root is the folder.
  QTreeWidget* source = w.Tree(true);
  EXPECT_TRUE(w.Form().findChild<QComboBox*>("cbbSourceSchema")->isHidden());
  EXPECT_TRUE(w.Form().findChild<QLabel*>("lblSourceSchema")->isHidden());
  EXPECT_EQ(source->topLevelItem(0)->text(0).toStdString(), w.Folder());
  EXPECT_EQ(ChildTexts(source->topLevelItem(0)), QStringList({"Tables", "Views"}));
  OpenNode(source, Node(source, {"Tables"}));
  const QStringList dbfTables = Texts(w.Source().GetDictionary().GetTableNames(""));
  EXPECT_EQ(dbfTables.size(), 4);
  EXPECT_EQ(ChildTexts(Node(source, {"Tables"})), dbfTables);
  const QString orders = dbfTables.filter("ORDERS", Qt::CaseInsensitive).value(0);
  ASSERT_FALSE(orders.isEmpty());
  EXPECT_EQ(Node(source, {"Tables", orders})->childCount(), 0);  // not read until opened
  OpenNode(source, Node(source, {"Tables", orders}));
  ASSERT_TRUE(WaitFor([&] { return !w.View(true)->Busy(); }));
  EXPECT_EQ(ChildTexts(Node(source, {"Tables", orders})),
            ColumnLines(w.Source().GetDictionary(), "", orders.toStdString()));
  EXPECT_GT(Node(source, {"Tables", orders})->childCount(), 2);

  // Target: the schema box lists the server's schemas with the connection's chosen.
  QTreeWidget* target = w.Tree(false);
  auto* schemas = w.Form().findChild<QComboBox*>("cbbTargetSchema");
  EXPECT_FALSE(schemas->isHidden());
  EXPECT_TRUE(schemas->isEnabled());
  EXPECT_EQ(schemas->currentText().toStdString(), w.Schema());
  QStringList listed;
  for (int i = 0; i < schemas->count(); ++i) listed << schemas->itemText(i);
  EXPECT_EQ(listed, ServerRows(w.Admin(), "select SCHEMA_NAME from INFORMATION_SCHEMA.SCHEMATA"));
  EXPECT_EQ(target->topLevelItem(0)->text(0).toStdString(), w.Schema());
  EXPECT_EQ(ChildTexts(Node(target, {"Tables"})),
            ServerRows(w.Admin(), "select table_name from information_schema.tables where table_schema='" + w.Schema() +
                                      "' and table_type='BASE TABLE' order by table_name"));
  EXPECT_EQ(ChildTexts(Node(target, {"Views"})), QStringList({"v_big"}));
  OpenNode(target, Node(target, {"Tables", "b_orders"}));
  ASSERT_TRUE(WaitFor([&] { return Node(target, {"Tables", "b_orders"})->childCount() == 3 && !w.View(false)->Busy(); }));
  EXPECT_EQ(ChildTexts(Node(target, {"Tables", "b_orders"})),
            ServerRows(w.Admin(), "select column_name, column_type from information_schema.columns where table_schema='" +
                                      w.Schema() + "' and table_name='b_orders' order by ordinal_position"));

  // Logoff empties both trees and the schema box.
  w.Form().Logoff();
  EXPECT_EQ(source->topLevelItemCount(), 0);
  EXPECT_EQ(target->topLevelItemCount(), 0);
  EXPECT_EQ(schemas->count(), 0);
  EXPECT_FALSE(schemas->isEnabled());
}

TEST(DatabaseTree, RefreshAfterCreateAndDropKeepsWhatWasOpen) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server);
  QTreeWidget* tree = w.Tree(false);
  OpenNode(tree, Node(tree, {"Tables"}));
  OpenNode(tree, Node(tree, {"Tables", "a_items"}));
  ASSERT_TRUE(WaitFor([&] { return Node(tree, {"Tables", "a_items"})->childCount() == 1 && !w.View(false)->Busy(); }));

  w.Sql("create table c_new (x int)");
  w.Sql("alter table a_items add column qty int");
  w.Sql("drop view v_big");
  Popup(tree, Node(tree, {"Tables", "b_orders"}), "Refresh");
  ASSERT_TRUE(WaitFor([&] { return !w.View(false)->Busy(); }));
  EXPECT_EQ(ChildTexts(Node(tree, {"Tables"})), QStringList({"a_items", "b_orders", "c_new"}));
  EXPECT_EQ(ChildTexts(Node(tree, {"Views"})), QStringList());
  EXPECT_TRUE(Node(tree, {"Tables"})->isExpanded());
  EXPECT_TRUE(Node(tree, {"Tables", "a_items"})->isExpanded());
  EXPECT_EQ(ChildTexts(Node(tree, {"Tables", "a_items"})), QStringList({"code  char(4)", "qty  int(11)"}));
  EXPECT_EQ(w.View(false)->SelectedTable(), "b_orders");  // the selection stays

  w.Sql("drop table c_new");
  Popup(tree, nullptr, "Refresh");
  ASSERT_TRUE(WaitFor([&] { return !w.View(false)->Busy(); }));
  EXPECT_EQ(ChildTexts(Node(tree, {"Tables"})), QStringList({"a_items", "b_orders"}));
  EXPECT_TRUE(Node(tree, {"Tables", "a_items"})->isExpanded());
}

TEST(DatabaseTree, PopupMenuAndDropTable) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server);
  QTreeWidget* tree = w.Tree(false);
  TDBObjectView* view = w.View(false);
  OpenNode(tree, Node(tree, {"Tables"}));
  OpenNode(tree, Node(tree, {"Views"}));

  // A view: no "Drop Table" (nor "View Table Struct"), but "View Table Data" names it.
  ClickNode(tree, Node(tree, {"Views", "v_big"}));
  EXPECT_EQ(view->SelectedObject(), "v_big");
  EXPECT_EQ(view->SelectedTable(), "");
  EXPECT_FALSE(view->MenuItem("Drop Table")->isEnabled());
  EXPECT_FALSE(view->MenuItem("View Table Struct")->isEnabled());
  EXPECT_TRUE(view->MenuItem("View Table Data")->isEnabled());
  EXPECT_TRUE(view->MenuItem("Refresh")->isEnabled());
  ClickNode(tree, Node(tree, {"Tables", "a_items"}));
  EXPECT_EQ(view->SelectedTable(), "a_items");
  EXPECT_TRUE(view->MenuItem("Drop Table")->isEnabled());

  // Cancelling the confirmation leaves everything as it was.
  Popup(tree, Node(tree, {"Tables", "a_items"}), "Drop Table");
  EXPECT_EQ(Answer(WaitForBox(&w.Form(), "msgDropTable"), QMessageBox::Cancel), "Drop table a_items?");
  QTest::qWait(50);
  EXPECT_FALSE(view->Busy());
  EXPECT_EQ(ChildTexts(Node(tree, {"Tables"})), QStringList({"a_items", "b_orders"}));
  EXPECT_EQ(Scalar(w.Admin(), "select count(*) from information_schema.tables where table_schema='" + w.Schema() +
                                  "' and table_name='a_items'"),
            "1");

  // OK drops it on the server and the tree is read again.
  Popup(tree, Node(tree, {"Tables", "a_items"}), "Drop Table");
  EXPECT_EQ(Answer(WaitForBox(&w.Form(), "msgDropTable"), QMessageBox::Ok), "Drop table a_items?");
  ASSERT_TRUE(WaitFor([&] { return ChildTexts(Node(tree, {"Tables"})) == QStringList({"b_orders"}); }));
  EXPECT_EQ(Scalar(w.Admin(), "select count(*) from information_schema.tables where table_schema='" + w.Schema() +
                                  "' and table_name='a_items'"),
            "0");

  // A table dropped behind the tree's back: the server's message, and the tree is not read again.
  w.Sql("drop table b_orders");
  Popup(tree, Node(tree, {"Tables", "b_orders"}), "Drop Table");
  Answer(WaitForBox(&w.Form(), "msgDropTable"), QMessageBox::Ok);
  const QString error = Answer(WaitForBox(&w.Form(), "msgDBObjectView"));
  EXPECT_TRUE(error.startsWith("Cannot drop table b_orders: ")) << error.toStdString();
  EXPECT_TRUE(error.contains("Unknown table")) << error.toStdString();
  EXPECT_EQ(ChildTexts(Node(tree, {"Tables"})), QStringList({"b_orders"}));
}

// "Drop Table" on the DBF tree deletes the table's files; the table leaves the tree.
TEST(DatabaseTree, ADbfDropDeletesTheTablesFiles) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server);
  QTreeWidget* tree = w.Tree(true);
  OpenNode(tree, Node(tree, {"Tables"}));
  QStringList before = ChildTexts(Node(tree, {"Tables"}));
  const QString supplier = before.filter("SUPPLIER", Qt::CaseInsensitive).value(0);
  ASSERT_FALSE(supplier.isEmpty());
  ASSERT_TRUE(std::filesystem::exists(w.Folder() + "/SUPPLIER.dbf"));
  Popup(tree, Node(tree, {"Tables", supplier}), "Drop Table");
  EXPECT_EQ(Answer(WaitForBox(&w.Form(), "msgDropTable"), QMessageBox::Ok), "Drop table " + supplier + "?");
  before.removeAll(supplier);
  EXPECT_TRUE(WaitFor([&] { return ChildTexts(Node(tree, {"Tables"})) == before; }, 5000));
  EXPECT_FALSE(std::filesystem::exists(w.Folder() + "/SUPPLIER.dbf"));
  EXPECT_FALSE(std::filesystem::exists(w.Folder() + "/SUPPLIER.dbt"));
}

TEST(DatabaseTree, ATableDroppedMeanwhileAndAServerOutOfReachAreReported) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server);
  QTreeWidget* tree = w.Tree(false);
  OpenNode(tree, Node(tree, {"Tables"}));

  // Opening a table that is gone: a message, then the tree is read again without it.
  w.Sql("drop table a_items");
  OpenNode(tree, Node(tree, {"Tables", "a_items"}));
  EXPECT_EQ(Answer(WaitForBox(&w.Form(), "msgDBObjectView")),
            QString::fromStdString("Cannot read the columns of a_items: Table a_items does not exist in " + w.Schema() +
                                   "."));
  ASSERT_TRUE(WaitFor([&] { return ChildTexts(Node(tree, {"Tables"})) == QStringList({"b_orders"}); }));

  // The server cannot be reached: the refresh says so, names the server, and the tree and
  // window stay as they were and usable.
  w.Target().GetConnection().Port = ClosedPort();
  Popup(tree, Node(tree, {"Tables", "b_orders"}), "Refresh");
  const QString error = Answer(WaitForBox(&w.Form(), "msgDBObjectView"));
  EXPECT_TRUE(error.startsWith(QString::fromStdString("Cannot read the tables of " + w.Schema() + ": ")))
      << error.toStdString();
  EXPECT_TRUE(error.contains("127.0.0.1")) << error.toStdString();
  EXPECT_EQ(ChildTexts(Node(tree, {"Tables"})), QStringList({"b_orders"}));
  EXPECT_FALSE(w.View(false)->Busy());
  w.Target().GetConnection().Port = static_cast<int>(server.port);
}

TEST(DatabaseTree, ChoosingASchemaMakesItTheConnectionsDatabase) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server);
  w.Admin().ExecSQL("drop database if exists vt_trees_other");
  w.Admin().ExecSQL("create database vt_trees_other");
  w.Admin().ExecSQL("create table vt_trees_other.z_only (n int)");
  QTreeWidget* tree = w.Tree(false);
  // The box is filled at logon.
  w.Form().Logoff();
  w.Form().Logon();
  ASSERT_TRUE(w.WaitIdle());
  auto* schemas = w.Form().findChild<QComboBox*>("cbbTargetSchema");
  const int index = schemas->findText("vt_trees_other");
  ASSERT_GE(index, 0);
  schemas->setFocus();
  while (schemas->currentIndex() != index) {
    const int before = schemas->currentIndex();
    QTest::keyClick(schemas, before < index ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_NE(schemas->currentIndex(), before);
  }
  ASSERT_TRUE(WaitFor([&] { return !w.View(false)->Busy() && Node(tree, {"Tables"})->childCount() == 1; }));
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "vt_trees_other");
  EXPECT_EQ(ChildTexts(Node(tree, {"Tables"})), QStringList({"z_only"}));
  EXPECT_EQ(Scalar(w.Target().GetConnection(), "select database()"), "vt_trees_other");
  w.Admin().ExecSQL("drop database vt_trees_other");
}

TEST(DatabaseTree, ViewTableDataWithoutASelectionAsksForOne) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server);
  for (bool source : {true, false}) {
    QTreeWidget* tree = w.Tree(source);
    Popup(tree, tree->topLevelItem(0), "View Table Data");
    EXPECT_EQ(Answer(WaitForBox(&w.Form(), "msgSelectTable")),
              source ? "Please select a DBF table or view." : "Please select a MySQL table or view.");
  }
}

}  // namespace
}  // namespace veltrastor::ui
