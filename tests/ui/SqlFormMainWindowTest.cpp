// The main window's SQL window actions: "Source DB Sql Query" and "Target DB Sql Query" (File
// menu and the "Sql Query" tool button) open empty SQL windows on their side, "Open Source
// Sql File" and "Open Target Sql File" open the chosen file, each as a tab with its caption;
// "Logoff" with a statement running stops it and closes the windows without waiting for it.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

#include "formats/SqlFormRules.h"
#include "ui/SqlFormTestSupport.h"
#include "ui/main/MDIPager.h"
#include "ui/main/MainWindow.h"

namespace veltrastor::ui {
namespace {

// Opens the popup menu `menu` (shown by clicking `opener` at `pos`; a tool button runs it
// modally) and clicks its item captioned `item` (as shown, without "&") once it shows.
void ClickMenuItem(QWidget* opener, QPoint pos, QMenu* menu, const QString& item) {
  bool clicked = false;
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    if (!menu->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    for (QAction* a : menu->actions())
      if (a->text().remove('&') == item) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        clicked = true;
      }
  });
  timer->start();
  QTest::mouseClick(opener, Qt::LeftButton, {}, pos);
  ASSERT_TRUE(test::WaitFor([&] { return clicked; }, 5000)) << item.toStdString();
}

void ClickFileMenu(TMainForm& form, const QString& item) {
  QMenuBar* bar = form.menuBar();
  auto* file = form.findChild<QMenu*>("mnuFile");
  ASSERT_NE(file, nullptr);
  ClickMenuItem(bar, bar->actionGeometry(file->menuAction()).center(), file, item);
}

TSqlForm* SqlWindow(TMainForm& form, int index) { return qobject_cast<TSqlForm*>(form.Pager().Child(index)); }

TEST(SqlFormMainWindow, ActionsOpenSqlWindowsWithTheirCaptions) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  test::SqlSides sides(server);
  ASSERT_TRUE(sides.Connected());
  TMainFormSetup setup;
  setup.source = sides.dbf.get();
  setup.target = sides.mysql.get();
  setup.settings = &sides.store;
  setup.logon = [](QWidget*, TDBObjectFactory& s, TDBObjectFactory& t) {
    return s.GetConnection().Connected() && t.GetConnection().Connected();
  };
  TMainForm form(setup);
  form.move(0, 0);
  form.resize(800, 600);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Both sides are connected already: the window does not log on by itself; "Logon" does.
  QTest::mouseClick(form.findChild<QToolBar*>("tbMain")->widgetForAction(form.Action("actLogon")), Qt::LeftButton);
  ASSERT_TRUE(test::WaitFor([&] { return form.LoggedOn(); }, 5000));

  ClickFileMenu(form, "Source DB Sql Query");
  ASSERT_EQ(form.Pager().Count(), 1);
  EXPECT_EQ(form.Pager().TabCaption(0), "Source DBF: Query");
  ASSERT_NE(SqlWindow(form, 0), nullptr);
  EXPECT_EQ(SqlWindow(form, 0)->Factory(), sides.dbf.get());

  auto* button = form.findChild<QToolButton*>("btnSqlQuery");
  ASSERT_NE(button, nullptr);
  ClickMenuItem(button, button->rect().center(), button->menu(), "Target DB Sql Query");
  ASSERT_EQ(form.Pager().Count(), 2);
  EXPECT_EQ(form.Pager().TabCaption(1), "Target MySQL: Query");
  EXPECT_EQ(SqlWindow(form, 1)->Factory(), sides.mysql.get());

  const QString file = QString::fromStdString(sides.dir.File("count orders.sql"));
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("select count(*) from ORDERS");
  }
  test::AnswerFileDialog("dlgOpenSqlFile", file);
  ClickFileMenu(form, "Open Source Sql File");
  ASSERT_EQ(form.Pager().Count(), 3);
  EXPECT_EQ(form.Pager().TabCaption(2), "Source DBF: count orders.sql");
  EXPECT_EQ(SqlWindow(form, 2)->Editor().text(), "select count(*) from ORDERS");
  EXPECT_EQ(TSqlMruList(sides.store).Items().front(), file.toStdString());
  // The window runs its file on the source side.
  ASSERT_TRUE(test::RunAndWait(*SqlWindow(form, 2)));
  EXPECT_GT(test::Cell(*SqlWindow(form, 2), 0, 0).toInt(), 0);

  test::AnswerFileDialog("dlgOpenSqlFile", file);
  ClickFileMenu(form, "Open Target Sql File");
  ASSERT_EQ(form.Pager().Count(), 4);
  EXPECT_EQ(form.Pager().TabCaption(3), "Target MySQL: count orders.sql");

  // A statement still running when the user logs off: it is stopped, the windows close.
  TSqlForm& target = *SqlWindow(form, 1);
  test::TypeSql(target.Editor(), "select sleep(30)");
  test::ClickTool(target, "actExecute");
  ASSERT_TRUE(target.Running());
  QTest::qWait(300);
  QElapsedTimer timer;
  timer.start();
  QTest::mouseClick(form.findChild<QToolBar*>("tbMain")->widgetForAction(form.Action("actLogoff")), Qt::LeftButton);
  EXPECT_LT(timer.elapsed(), 3000);
  EXPECT_FALSE(form.LoggedOn());
  EXPECT_EQ(form.Pager().Count(), 0);
  form.close();
}

}  // namespace
}  // namespace veltrastor::ui
