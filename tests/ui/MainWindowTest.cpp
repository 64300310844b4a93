// The desktop program's main window opens and closes cleanly (Qt's offscreen platform).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <cstdlib>

#include "ui/main/MainWindow.h"

namespace veltrastor::ui {
namespace {

QApplication& App() {
  static int argc = 1;
  static char name[] = "test_ui";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication app(argc, argv);
  return app;
}

TEST(MainWindow, OpensCaptionedAndClosesCleanly) {
  App();
  TMainForm form;
  form.show();
  QApplication::processEvents();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.windowTitle(), "Veltrastor");
  EXPECT_EQ(form.objectName(), "MainForm");
  EXPECT_NE(form.findChild<QMdiArea*>("MDIArea"), nullptr);
  EXPECT_TRUE(form.close());
  QApplication::processEvents();
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace veltrastor::ui
