// The render of one screen for the Screenshots.* suite (scripts/screenshots): shows `widget`
// at `size`, grabs it with QWidget::grab() (which works on the offscreen platform), checks that
// the picture is not empty (something drawn on it, unless `mayBeBlank`), and writes it as
// <name>.png into VELTRASTOR_SCREENSHOTS_DIR when that is set.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <cstdlib>

namespace veltrastor::test {

inline void Render(QWidget& widget, const char* name, QSize size = {}, bool mayBeBlank = false) {
  if (size.isValid()) widget.resize(size);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget)) << name;
  QApplication::processEvents();
  QPixmap picture = widget.grab();
  ASSERT_FALSE(picture.isNull()) << name;
  ASSERT_GE(picture.width(), 200) << name;
  ASSERT_GE(picture.height(), 100) << name;
  // Something is drawn: not a single colour all over.
  QImage image = picture.toImage();
  const QRgb first = image.pixel(0, 0);
  bool drawn = false;
  for (int y = 0; y < image.height() && !drawn; y += 3)
    for (int x = 0; x < image.width() && !drawn; x += 3) drawn = image.pixel(x, y) != first;
  EXPECT_TRUE(drawn || mayBeBlank) << name << " renders as one colour";
  const char* dir = std::getenv("VELTRASTOR_SCREENSHOTS_DIR");
  if (dir && *dir) {
    ASSERT_TRUE(QDir().mkpath(dir)) << dir;
    QString file = QDir(dir).filePath(QString(name) + ".png");
    ASSERT_TRUE(picture.save(file, "PNG")) << file.toStdString();
  }
}

}  // namespace veltrastor::test
