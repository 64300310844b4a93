// The data viewer ("View Data") opened from the database trees: a double click and the popup's
// "View Table Data" show the table's or view's rows as the server (or the DBF folder) has
// them, with the record count; a large table streams (the grid shows the first block while the
// count reaches the whole table); a table with a key can be edited and one without says why;
// a table dropped meanwhile gives a message and no viewer.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "DatabaseTreeTestSupport.h"
#include "ui/grid/DataGrid.h"
#include "ui/grid/QueryRunner.h"
#include "ui/grid/ResultModel.h"
#include "ui/tree/ViewDataForm.h"

namespace veltrastor::ui {
namespace {

using namespace veltrastor::test;

// The viewer that is showing, once its statement has run to its end; null when none comes.
TViewDataForm* WaitForViewer(QWidget* window) {
  TViewDataForm* viewer = nullptr;
  WaitFor([&] {
    for (auto* v : window->findChildren<TViewDataForm*>())
      if (v->isVisible() && !v->Runner()->Running() && v->Runner()->HasResult()) viewer = v;
    return viewer != nullptr;
  });
  return viewer;
}

// The grid's rows as shown, values joined by "|".
QStringList GridRows(TViewDataForm* viewer) {
  TResultModel* m = viewer->Grid()->Model();
  QStringList rows;
  for (int r = 0; r < m->rowCount(); ++r) {
    QStringList values;
    for (int c = 0; c < m->columnCount(); ++c) values << m->data(m->index(r, c)).toString();
    rows << values.join("|");
  }
  return rows;
}

void DoubleClickNode(QTreeWidget* tree, QTreeWidgetItem* item) {
  ASSERT_NE(item, nullptr);
  tree->scrollToItem(item);
  // A double click as the platform delivers it: a click, then the second press as a double click.
  const QPoint pos = tree->visualItemRect(item).center();
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, pos);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, pos);
}

void CloseViewer(TViewDataForm* viewer) {
  QPointer<TViewDataForm> gone(viewer);
  Click(viewer->findChild<QPushButton*>("btnClose"));
  EXPECT_TRUE(WaitFor([&] { return gone.isNull(); }));
}

TEST(DataViewer, ADoubleClickShowsTheTablesRowsAndCount) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server);
  QTreeWidget* tree = w.Tree(false);
  OpenNode(tree, Node(tree, {"Tables"}));
  DoubleClickNode(tree, Node(tree, {"Tables", "b_orders"}));
  TViewDataForm* viewer = WaitForViewer(&w.Form());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->windowTitle(), "View Data");
  EXPECT_TRUE(viewer->isModal());
  EXPECT_EQ(viewer->Sql(), "select * from `" + w.Schema() + "`.`b_orders`");
  EXPECT_EQ(GridRows(viewer), QStringList({"1|2.50|first", "2|3.00|(null)", "3|0.75|third"}));
  EXPECT_EQ(viewer->findChild<QLabel*>("txtCount")->text(), "3 Records");
  EXPECT_EQ(viewer->Grid()->objectName(), "grdData");
  // A table with a primary key can be edited in the grid.
  EXPECT_TRUE(viewer->Grid()->Model()->Editable());
  EXPECT_EQ(viewer->Grid()->ReadOnlyReason(), "");
  CloseViewer(viewer);

  // A table without a key is shown read-only, saying why.
  w.Sql("insert into a_items values ('AB12')");
  DoubleClickNode(tree, Node(tree, {"Tables", "a_items"}));
  viewer = WaitForViewer(&w.Form());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(GridRows(viewer), QStringList({"AB12"}));
  EXPECT_FALSE(viewer->Grid()->Model()->Editable());
  EXPECT_FALSE(viewer->Grid()->ReadOnlyReason().isEmpty());
  CloseViewer(viewer);
}

TEST(DataViewer, ThePopupShowsAViewAndADbfTable) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server);
  QTreeWidget* target = w.Tree(false);
  OpenNode(target, Node(target, {"Views"}));
  Popup(target, Node(target, {"Views", "v_big"}), "View Table Data");
  TViewDataForm* viewer = WaitForViewer(&w.Form());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(GridRows(viewer), QStringList({"1|2.50", "2|3.00"}));
  CloseViewer(viewer);

  QTreeWidget* source = w.Tree(true);
  OpenNode(source, Node(source, {"Tables"}));
  QTreeWidgetItem* orders = nullptr;
  for (int i = 0; i < Node(source, {"Tables"})->childCount(); ++i)
    if (Node(source, {"Tables"})->child(i)->text(0).compare("orders", Qt::CaseInsensitive) == 0)
      orders = Node(source, {"Tables"})->child(i);
  ASSERT_NE(orders, nullptr);
  Popup(source, orders, "View Table Data");
  viewer = WaitForViewer(&w.Form());
  ASSERT_NE(viewer, nullptr);
  const std::string count = Scalar(w.Source().GetConnection(), "select count(*) from " + orders->text(0).toStdString());
  EXPECT_EQ(viewer->findChild<QLabel*>("txtCount")->text().toStdString(), count + " Records");
  EXPECT_EQ(std::to_string(viewer->Grid()->Model()->StoredRows()), count);
  EXPECT_GT(viewer->Grid()->Model()->rowCount(), 0);
  // Every column is at most 200 pixels wide.
  for (int c = 0; c < viewer->Grid()->Model()->columnCount(); ++c)
    EXPECT_LE(viewer->Grid()->View()->columnWidth(c), 200) << c;
  CloseViewer(viewer);
}

TEST(DataViewer, ALargeTableStreamsAndTheNavigatorReachesTheLastRow) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server);
  w.Sql("create table c_big (n int primary key, label varchar(20))");
  w.Sql("insert into c_big select seq, concat('row ', seq) from seq_1_to_100000");
  QTreeWidget* tree = w.Tree(false);
  Popup(tree, nullptr, "Refresh");
  ASSERT_TRUE(WaitFor([&] { return !w.View(false)->Busy(); }));
  OpenNode(tree, Node(tree, {"Tables"}));
  DoubleClickNode(tree, Node(tree, {"Tables", "c_big"}));
  TViewDataForm* viewer = WaitForViewer(&w.Form());
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->findChild<QLabel*>("txtCount")->text(), "100000 Records");
  // The grid shows a block, not the whole table.
  EXPECT_LT(viewer->Grid()->Model()->rowCount(), 100000);
  Click(viewer->findChild<QToolButton*>("btnLast"));
  QModelIndex last = viewer->Grid()->View()->currentIndex();
  EXPECT_EQ(last.row(), 99999);
  EXPECT_EQ(last.data().toString(), "100000");
  Click(viewer->findChild<QToolButton*>("btnFirst"));
  Click(viewer->findChild<QToolButton*>("btnNext"));
  EXPECT_EQ(viewer->Grid()->View()->currentIndex().data().toString(), "2");
  CloseViewer(viewer);
}

TEST(DataViewer, ATableDroppedMeanwhileGivesAMessageAndNoViewer) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server);
  QTreeWidget* tree = w.Tree(false);
  OpenNode(tree, Node(tree, {"Tables"}));
  w.Sql("drop table b_orders");
  Popup(tree, Node(tree, {"Tables", "b_orders"}), "View Table Data");
  const QString text = Answer(WaitForBox(&w.Form(), "msgViewData"));
  EXPECT_TRUE(text.startsWith("Cannot show the data: ")) << text.toStdString();
  EXPECT_TRUE(text.contains("b_orders")) << text.toStdString();
  EXPECT_TRUE(WaitFor([&] {
    for (auto* v : w.Form().findChildren<TViewDataForm*>())
      if (v->isVisible()) return false;
    return true;
  }));
  // The window is still usable: the tree reads again.
  Popup(tree, nullptr, "Refresh");
  ASSERT_TRUE(WaitFor([&] { return !w.View(false)->Busy() && ChildTexts(Node(tree, {"Tables"})) == QStringList({"a_items"}); }));
}

TEST(DataViewer, AConnectionLostWhileRowsArriveKeepsTheRowsAndSaysSo) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server);
  // Rows that come slowly: one every 20 ms, each large enough that the server sends them on.
  w.Sql("create view v_slow as select seq, repeat('x', 4000) as pad, sleep(0.02) as s from seq_1_to_1000");
  QTreeWidget* tree = w.Tree(false);
  Popup(tree, nullptr, "Refresh");
  ASSERT_TRUE(WaitFor([&] { return !w.View(false)->Busy(); }));
  OpenNode(tree, Node(tree, {"Views"}));
  Popup(tree, Node(tree, {"Views", "v_slow"}), "View Table Data");
  TViewDataForm* viewer = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    for (auto* v : w.Form().findChildren<TViewDataForm*>())
      if (v->isVisible() && v->Grid()->Model()->StoredRows() > 0) viewer = v;
    return viewer != nullptr;
  }));
  const std::string id = Scalar(w.Admin(), "select id from information_schema.processlist where info like "
                                           "'select * from %v_slow%' and id <> connection_id()");
  ASSERT_NE(id, "NULL");
  w.Admin().ExecSQL("kill connection " + id);
  const QString text = Answer(WaitForBox(viewer, "msgViewData"));
  EXPECT_TRUE(text.startsWith("Not every row could be read: ")) << text.toStdString();
  EXPECT_TRUE(viewer->isVisible());
  EXPECT_GT(viewer->Grid()->Model()->rowCount(), 0);
  EXPECT_LT(viewer->Grid()->Model()->StoredRows(), 1000);
  EXPECT_TRUE(viewer->CountText().endsWith(" Records (incomplete)")) << viewer->CountText().toStdString();
  CloseViewer(viewer);
}

}  // namespace
}  // namespace veltrastor::ui
