// Helpers of the database tree, data viewer and information dialog tests: the main window logged
// on to a copy of the sample DBF folder and to a schema of its own on the private server, and
// clicks on the trees' nodes and popup menus.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "LogonTestSupport.h"
#include "app/Veltrastor.h"
#include "dac/DacConnection.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "platform/SettingsStore.h"
#include "platform/StringList.h"
#include "support/TestSupport.h"
#include "ui/main/MainWindow.h"
#include "ui/tree/DBObjectView.h"

namespace veltrastor::test {

// The main window logged on to a copy of examples/dbf (source) and to the schema `schema`
// (made afresh with tables `a_items`, `b_orders` and the view `v_big`) on the private server.
class LoggedOnWindow {
 public:
  LoggedOnWindow(const MysqlServer& server, const std::string& schema = "vt_trees_ui")
      : server_(server), schema_(schema), store_(dir_.File("settings.ini")), source_((RegisterAllKinds(), "Dbf")),
        target_("Mysql") {
    folder_ = dir_.File("dbf");
    std::filesystem::copy(std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf", folder_);
    admin_ = OpenTestMysql(server);
    admin_->ExecSQL("drop database if exists " + schema_);
    admin_->ExecSQL("create database " + schema_ + " character set utf8mb4");
    Sql("create table b_orders (id int primary key, total decimal(10,2), note varchar(20))");
    Sql("create table a_items (code char(4))");
    Sql("insert into b_orders values (1, 2.50, 'first'), (2, 3.00, null), (3, 0.75, 'third')");
    Sql("create view v_big as select id, total from b_orders where total > 2");
    ui::TMainFormSetup setup;
    setup.source = &source_;
    setup.target = &target_;
    setup.settings = &store_;
    setup.logon = [this](QWidget*, TDBObjectFactory& s, TDBObjectFactory& t) {
      s.GetLogon().LogonByParams(StringList({"dbf_database=" + folder_}));
      t.GetLogon().LogonByParams(StringList({"server=" + server_.host, "port=" + std::to_string(server_.port),
                                             "username=" + server_.user, "password=" + server_.password,
                                             "database=" + schema_}));
      return s.GetConnection().Connected() && t.GetConnection().Connected();
    };
    form_ = std::make_unique<ui::TMainForm>(setup);
    form_->resize(1024, 700);
    form_->show();
    WaitFor([this] { return form_->LoggedOn(); });
    EXPECT_TRUE(form_->LoggedOn());
    EXPECT_TRUE(WaitIdle());
  }
  ~LoggedOnWindow() {
    form_->close();
    form_.reset();
    admin_->ExecSQL("drop database if exists " + schema_);
  }

  ui::TMainForm& Form() { return *form_; }
  TDBObjectFactory& Source() { return source_; }
  TDBObjectFactory& Target() { return target_; }
  TDacConnection& Admin() { return *admin_; }
  const std::string& Folder() const { return folder_; }
  const std::string& Schema() const { return schema_; }
  // Runs `sql` in the test schema on a connection of its own.
  void Sql(const std::string& sql) {
    admin_->ChangeDatabase(schema_);
    admin_->ExecSQL(sql);
  }

  QTreeWidget* Tree(bool source) { return form_->findChild<QTreeWidget*>(source ? "tvSourceDB" : "tvTargetDB"); }
  ui::TDBObjectView* View(bool source) {
    return form_->findChild<ui::TDBObjectView*>(source ? "dovSourceDB" : "dovTargetDB");
  }
  // Both trees filled and no catalogue read running.
  bool WaitIdle() {
    return WaitFor([this] {
      for (bool s : {true, false})
        if (View(s)->Busy() || !Tree(s)->topLevelItem(0) || Tree(s)->topLevelItem(0)->childCount() != 2) return false;
      return true;
    });
  }

 private:
  MysqlServer server_;
  std::string schema_;
  TempDir dir_;
  std::string folder_;
  TSettingsStore store_;
  TDBObjectFactory source_;
  TDBObjectFactory target_;
  std::unique_ptr<TDacConnection> admin_;
  std::unique_ptr<ui::TMainForm> form_;
};

// The node at `path` below the root ({"Tables", "b_orders"}); null when there is none.
inline QTreeWidgetItem* Node(QTreeWidget* tree, const QStringList& path) {
  QTreeWidgetItem* item = tree->topLevelItem(0);
  for (const QString& name : path) {
    if (!item) return nullptr;
    QTreeWidgetItem* next = nullptr;
    for (int i = 0; i < item->childCount() && !next; ++i)
      if (item->child(i)->text(0) == name) next = item->child(i);
    item = next;
  }
  return item;
}

inline QStringList ChildTexts(QTreeWidgetItem* item) {
  QStringList out;
  if (item)
    for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
  return out;
}

inline QStringList Texts(const StringList& list) {
  QStringList out;
  for (const std::string& s : list) out << QString::fromStdString(s);
  return out;
}

// Clicks the node (selecting it).
inline void ClickNode(QTreeWidget* tree, QTreeWidgetItem* item) {
  ASSERT_NE(item, nullptr);
  tree->scrollToItem(item);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

// Opens the node from the keyboard (click, then the right arrow key).
inline void OpenNode(QTreeWidget* tree, QTreeWidgetItem* item) {
  ClickNode(tree, item);
  QTest::keyClick(tree, Qt::Key_Right);
}

// Right-clicks the node (or the empty tree when null) and picks `caption` in the popup menu.
inline void Popup(QTreeWidget* tree, QTreeWidgetItem* item, const QString& caption) {
  if (item) ClickNode(tree, item);
  const QPoint pos = item ? tree->visualItemRect(item).center() : QPoint(5, 5);
  QContextMenuEvent event(QContextMenuEvent::Mouse, pos, tree->viewport()->mapToGlobal(pos));
  QApplication::sendEvent(tree->viewport(), &event);
  auto* menu = tree->findChild<QMenu*>(tree->objectName() + "Popup");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(WaitFor([menu] { return menu->isVisible(); }, 2000));
  QAction* action = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == caption) action = a;
  ASSERT_NE(action, nullptr) << caption.toStdString();
  ASSERT_TRUE(action->isEnabled()) << caption.toStdString();
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
  QApplication::processEvents();
}

}  // namespace veltrastor::test
