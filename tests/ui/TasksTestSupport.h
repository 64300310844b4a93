// Helpers of the GUI tests of batch files and scheduled tasks: acting on a modal window (a
// message box, a wizard) from a timer once it is up, as a user would after it appeared.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QAction>
#include <QCheckBox>
#include <QStyle>
#include <functional>

namespace veltrastor::test {

// Calls `act` with the active modal window named `name` as soon as it is shown (checked every
// 20 ms for up to 10 s; a failure is recorded when it never comes).
inline void WhenModal(const QString& name, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  auto deadline = std::make_shared<QDeadlineTimer>(10000);
  QObject::connect(timer, &QTimer::timeout, [timer, deadline, name, act] {
    QWidget* w = QApplication::activeModalWidget();
    if (w && w->objectName() == name && w->isVisible()) {
      timer->stop();
      timer->deleteLater();
      act(w);
    } else if (deadline->hasExpired()) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << "no modal window " << name.toStdString() << " appeared";
    }
  });
  timer->start();
}

// Answers the message box named `name` with `button`; its text goes to `text` when given.
inline void AnswerBox(const QString& name, QMessageBox::StandardButton button, QString* text = nullptr) {
  WhenModal(name, [button, text](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    if (text) *text = box->text();
    QTest::mouseClick(box->button(button), Qt::LeftButton);
  });
}

// Clicks the child button named `name` of `parent`.
inline void ClickButton(QWidget* parent, const char* name) {
  auto* b = parent->findChild<QAbstractButton*>(name);
  ASSERT_NE(b, nullptr) << name;
  ASSERT_TRUE(b->isEnabled()) << name;
  QTest::mouseClick(b, Qt::LeftButton);
}

// Clicks a check box on its box (a click on the far side of a wide check box hits nothing)
// and checks that it changed.
inline void ClickCheckBox(QCheckBox* box) {
  ASSERT_NE(box, nullptr);
  const bool before = box->isChecked();
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 1,
                                                   box->height() / 2));
  ASSERT_NE(box->isChecked(), before) << box->objectName().toStdString() << " did not change";
}

// Clicks the tool-bar button of the action named `name` in `window` (the action must be on a
// tool bar of the window).
inline void ClickAction(QWidget* window, const char* name) {
  auto* action = window->findChild<QAction*>(name);
  ASSERT_NE(action, nullptr) << name;
  for (QToolBar* bar : window->findChildren<QToolBar*>()) {
    if (QWidget* button = bar->widgetForAction(action)) {
      ASSERT_TRUE(button->isEnabled()) << name;
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  }
  ADD_FAILURE() << name << " is on no tool bar";
}

}  // namespace veltrastor::test
