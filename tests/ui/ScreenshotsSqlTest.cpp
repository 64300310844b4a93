// The SQL window's screenshot: the main window logged on to the sample DBF folder and the
// private server, with an SQL window on the source side that has run a query over the sample
// orders. Rendered as ScreenshotsTest.cpp renders its screens (the same checks, and
// <name>.png written into VELTRASTOR_SCREENSHOTS_DIR when that is set).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QToolBar>
#include <cstdlib>

#include "ui/SqlFormTestSupport.h"
#include "ui/main/MDIPager.h"
#include "ui/main/MainWindow.h"

namespace veltrastor::ui {
namespace {

// As Render() of ScreenshotsTest.cpp: shows, grabs, checks that something is drawn, writes
// the picture when asked.
void RenderSql(QWidget& widget, const char* name, QSize size) {
  widget.resize(size);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget)) << name;
  QApplication::processEvents();
  QPixmap picture = widget.grab();
  ASSERT_FALSE(picture.isNull()) << name;
  ASSERT_GE(picture.width(), 200) << name;
  ASSERT_GE(picture.height(), 100) << name;
  QImage image = picture.toImage();
  const QRgb first = image.pixel(0, 0);
  bool drawn = false;
  for (int y = 0; y < image.height() && !drawn; y += 3)
    for (int x = 0; x < image.width() && !drawn; x += 3) drawn = image.pixel(x, y) != first;
  EXPECT_TRUE(drawn) << name << " renders as one colour";
  const char* dir = std::getenv("VELTRASTOR_SCREENSHOTS_DIR");
  if (dir && *dir) {
    ASSERT_TRUE(QDir().mkpath(dir)) << dir;
    QString file = QDir(dir).filePath(QString(name) + ".png");
    ASSERT_TRUE(picture.save(file, "PNG")) << file.toStdString();
  }
}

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
  RenderSql(form, "sql-window", {1024, 700});
  form.close();
}

}  // namespace
}  // namespace veltrastor::ui
