// Driving a dialog that a call shows modally (its own exec loop): WhenShown runs a function on
// the first visible top-level window of a name, from whatever event loop runs then.
#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace veltrastor::test {

class WhenShown {
 public:
  WhenShown(const char* name, std::function<void(QWidget*)> drive) : name_(name), drive_(std::move(drive)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name_ && w->isVisible()) {
          timer_.stop();
          drive_(w);
          ran_ = true;
          return;
        }
    });
    timer_.start();
  }
  bool Ran() const { return ran_; }

 private:
  QString name_;
  std::function<void(QWidget*)> drive_;
  QTimer timer_;
  bool ran_ = false;
};

}  // namespace veltrastor::test
