// The SQL window's screenshot: the main window logged on to the sample DBF folder and the
// private server, with an SQL window on the source side that has run a query over the sample
// orders, rendered by test::Render (ui/ScreenshotSupport.h: the same checks, and
// <name>.png written into VELTRASTOR_SCREENSHOTS_DIR when that is set).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QToolBar>
#include <cstdlib>

#include "ui/ScreenshotSupport.h"
#include "ui/SqlFormTestSupport.h"
#include "ui/main/MDIPager.h"
#include "ui/main/MainWindow.h"

namespace veltrastor::ui {
namespace {


TEST(Screenshots, SqlWindow) {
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
  form.resize(1024, 700);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  QTest::mouseClick(form.findChild<QToolBar*>("tbMain")->widgetForAction(form.Action("actLogon")), Qt::LeftButton);
  ASSERT_TRUE(form.LoggedOn());
  form.Action("actSourceSqlQuery")->trigger();
  ASSERT_EQ(form.Pager().Count(), 1);
  auto* window = qobject_cast<TSqlForm*>(form.Pager().Child(0));
  ASSERT_NE(window, nullptr);
  test::TypeSql(window->Editor(),
                "-- Orders of the sample folder, newest first\n"
                "select ORDERNO, CUSTID, ORDERED, TOTAL, ITEMS, STATUS\n"
                "  from ORDERS\n"
                " order by ORDERED desc");
  ASSERT_TRUE(test::RunAndWait(*window)) << window->Information().toPlainText().toStdString();
  test::Render(form, "sql-window", {1024, 700});
  form.close();
}

}  // namespace
}  // namespace veltrastor::ui
