// Screens of the database trees, the data viewer and the database information dialog, logged on
// to a copy of examples/dbf and to a schema of its own on the private test server. Like
// ScreenshotsTest.cpp: each render must not be empty and is written as <name>.png into
// VELTRASTOR_SCREENSHOTS_DIR when that is set.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSplitter>
#include <QTabWidget>
#include <cstdlib>

#include "DatabaseTreeTestSupport.h"
#include "ui/ScreenshotSupport.h"
#include "ui/grid/QueryRunner.h"
#include "ui/tree/DBInfoDialog.h"
#include "ui/tree/ViewDataForm.h"

namespace veltrastor::ui {
namespace {

using namespace veltrastor::test;


// Opens Tables and the first table's columns, and waits for them.
void OpenFirstTable(LoggedOnWindow& w, bool source) {
  QTreeWidget* tree = w.Tree(source);
  OpenNode(tree, Node(tree, {"Tables"}));
  QTreeWidgetItem* tables = Node(tree, {"Tables"});
  ASSERT_GT(tables->childCount(), 0);
  OpenNode(tree, tables->child(tables->childCount() - 1));
  ASSERT_TRUE(WaitFor([&] { return !w.View(source)->Busy() && tables->child(tables->childCount() - 1)->childCount() > 0; }));
  OpenNode(tree, Node(tree, {"Views"}));
}

// The main window's left panel on each side: the DBF folder and the MySQL schema with a table
// opened to its columns.
TEST(Screenshots, DatabaseTrees) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server);
  OpenFirstTable(w, true);
  auto* pages = w.Form().findChild<QTabWidget*>("pgcDatabase");
  pages->setCurrentIndex(1);
  OpenFirstTable(w, false);
  ASSERT_TRUE(w.WaitIdle());
  if (auto* splitter = w.Form().findChild<QSplitter*>("splMain")) splitter->setSizes({360, 664});
  Render(w.Form(), "database-tree-target", {1024, 700});
  pages->setCurrentIndex(0);
  Render(w.Form(), "database-tree-source", {1024, 700});
}

// "View Data" over the sample's orders.
TEST(Screenshots, DataViewer) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server);
  QTreeWidget* tree = w.Tree(true);
  OpenNode(tree, Node(tree, {"Tables"}));
  QTreeWidgetItem* orders = nullptr;
  for (int i = 0; i < Node(tree, {"Tables"})->childCount(); ++i)
    if (Node(tree, {"Tables"})->child(i)->text(0).compare("orders", Qt::CaseInsensitive) == 0)
      orders = Node(tree, {"Tables"})->child(i);
  ASSERT_NE(orders, nullptr);
  Popup(tree, orders, "View Table Data");
  TViewDataForm* viewer = nullptr;
  WaitFor([&] {
    for (auto* v : w.Form().findChildren<TViewDataForm*>())
      if (v->isVisible() && v->Runner()->HasResult() && !v->Runner()->Running()) viewer = v;
    return viewer != nullptr;
  });
  ASSERT_NE(viewer, nullptr);
  Render(*viewer, "data-viewer", {900, 520});
  viewer->close();
}

// "Database Information" with both sides logged on.
TEST(Screenshots, DatabaseInformation) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  LoggedOnWindow w(server);
  TDBInfoDlg dialog(&w.Source(), &w.Target(), &w.Form());
  ASSERT_TRUE(WaitFor([&] { return !dialog.Reading(); }));
  Render(dialog, "database-information", {620, 420});
  dialog.close();
}

}  // namespace
}  // namespace veltrastor::ui
