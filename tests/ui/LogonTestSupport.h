// Helpers of the logon window tests: the program's kinds registered, database factories whose
// recent connections and host keys live in a temporary folder, and typing and clicking into
// the real widgets.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>

#include "app/Veltrastor.h"
#include "dac/DacConnection.h"
#include "db/DBLogon.h"
#include "db/DBLogonOption.h"
#include "db/DBObjectFactory.h"
#include "db/DbTestSupport.h"
#include "db/SSHConnection.h"
#include "platform/SettingsStore.h"
#include "support/TestSupport.h"
#include "ui/logon/DBLogonForm.h"
#include "ui/logon/LogonWorker.h"

namespace veltrastor::test {

// A factory of `kind` whose settings and known hosts are private to the test.
struct TestSide {
  TestSide(const std::string& kind, const TempDir& dir)
      : store(dir.File("settings.ini")), factory((RegisterAllKinds(), kind)) {
    factory.GetLogon().GetLogonOption().SetSettingsStore(&store);
    factory.GetLogon().GetSSHConnection().KnownHostsFile = dir.File("known_hosts");
    factory.GetLogon().GetSSHConnection().TimeoutSeconds = 5;
  }
  ~TestSide() {
    // A job still running uses the logon: let it end first.
    ui::TLogonWorkers::Instance().WaitAll(30000, true);
    factory.GetLogon().Disconnect();
  }
  TDBLogon& Logon() { return factory.GetLogon(); }
  TSettingsStore store;
  TDBObjectFactory factory;
};

template <class T>
T* Find(const QWidget* root, const char* name) {
  T* w = root->findChild<T*>(name);
  EXPECT_NE(w, nullptr) << "no " << name;
  return w;
}

// Replaces the text of an edit (or a spin box, or an editable combo box) by typing.
inline void TypeInto(QWidget* w, const QString& text) {
  QWidget* target = w;
  if (auto* combo = qobject_cast<QComboBox*>(w)) target = combo->lineEdit();
  target->setFocus();
  QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(target, Qt::Key_Delete);
  if (!text.isEmpty()) QTest::keyClicks(target, text);
}

inline void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
// Check boxes are toggled from the keyboard (a click in the middle of a wide box can miss it).
inline void SetChecked(QCheckBox* b, bool on) {
  if (b->isChecked() != on) QTest::keyClick(b, Qt::Key_Space);
}
inline void ShowTab(QTabWidget* tabs, int index) {
  QTabBar* bar = tabs->tabBar();
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
}

inline bool WaitFor(const std::function<bool()>& condition, int ms = 20000) { return QTest::qWaitFor(condition, ms); }

// The message box of that name over `window`, once it is shown; null when none comes.
inline QMessageBox* WaitForBox(QWidget* window, const char* name, int ms = 20000) {
  QMessageBox* box = nullptr;
  WaitFor(
      [&] {
        for (auto* b : window->findChildren<QMessageBox*>(name))
          if (b->isVisible()) box = b;
        return box != nullptr;
      },
      ms);
  return box;
}
// Reads the box's text and closes it with `button`.
inline QString Answer(QMessageBox* box, QMessageBox::StandardButton button = QMessageBox::Ok) {
  if (!box) return {};
  QString text = box->text();
  Click(box->button(button));
  QApplication::processEvents();
  return text;
}

// A TCP port where nothing listens.
inline int ClosedPort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(s);
  return ntohs(a.sin_port);
}

// A port that accepts connections (the kernel completes them) and never says a word.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 8);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace veltrastor::test
