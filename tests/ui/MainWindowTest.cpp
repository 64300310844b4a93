// The desktop program's main window opens and closes cleanly (Qt's offscreen platform).
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>

#include "ui/main/MainWindow.h"

namespace veltrastor::ui {
namespace {

TEST(MainWindow, OpensCaptionedAndClosesCleanly) {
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
