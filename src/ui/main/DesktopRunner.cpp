#include "ui/main/DesktopRunner.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <clocale>
#include <csignal>
#include <exception>
#include <sys/socket.h>
#include <unistd.h>

#include "app/App.h"
#include "app/ExceptionStat.h"
#include "ui/main/ErrorMessageDialog.h"
#include "ui/main/MainWindow.h"
#include "ui/tasks/TaskScreens.h"

namespace veltrastor::ui {

namespace {

// The application object of the desktop program: exceptions that leave an event handler are
// reported instead of ending the program.
class TDesktopApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      HandleUnhandledException(e.what());
    } catch (...) {
      HandleUnhandledException("Unknown exception");
    }
    return false;
  }
};

// SIGTERM, SIGINT and SIGHUP end the message loop the ordinary way (children closed, window
// position saved): the handler only writes a byte that the loop reads.
int g_signalPipe[2] = {-1, -1};

void OnQuitSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

class TQuitSignals {
 public:
  TQuitSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    notifier_ = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier_, &QSocketNotifier::activated, qApp, [] {
      char byte;
      [[maybe_unused]] ssize_t n = ::read(g_signalPipe[0], &byte, 1);
      QApplication::closeAllWindows();
      QApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, &old_[Index(sig)]);
    installed_ = true;
  }
  ~TQuitSignals() {
    if (installed_)
      for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &old_[Index(sig)], nullptr);
    delete notifier_;
    for (int& fd : g_signalPipe)
      if (fd >= 0) ::close(fd), fd = -1;
  }

 private:
  static int Index(int sig) { return sig == SIGTERM ? 0 : sig == SIGINT ? 1 : 2; }
  QSocketNotifier* notifier_ = nullptr;
  struct sigaction old_[3] {};
  bool installed_ = false;
};

}  // namespace

void HandleUnhandledException(const std::string& message) {
  if (TApp::Exists())
    TApp::Instance().HandleException(message);
  else
    ShowExceptionReport(message);
}

int RunDesktop(int& argc, char** argv) {
  // Start-up: the application object has made the factories and opened the error log and the
  // exception statistics; now the GUI, the report dialog, the main window.
  TDesktopApplication app(argc, argv);
  QApplication::setApplicationName("Veltrastor");
  QApplication::setOrganizationName("Quillane");
  // The installed menu entry and icon (packaging/) name the windows on the desktop.
  QGuiApplication::setDesktopFileName("veltrastor");
  QApplication::setWindowIcon(QIcon::fromTheme("veltrastor"));
  // Qt sets the C locale from the environment; data never goes through it.
  std::setlocale(LC_NUMERIC, "C");
  SetExceptionReportPresenter(
      [](const std::string& message) { ShowErrorMessageDialog(QApplication::activeWindow(), message); });
  int status = 0;
  {
    TQuitSignals quitSignals;
    // The batch-file dialog serves the application's batch-file creator (and "Save && Make
    // Batch File"); the start dialog follows the first logon unless switched off.
    InstallTaskScreens();
    TMainForm form(TMainFormSetup::FromApplication());
    form.SetStartTaskDialog(StartTaskDialogFor(form));
    form.show();  // the logon dialog follows once the window has painted
    status = QApplication::exec();
    // Shutdown: the window closed (children closed, geometry saved) unless the loop ended
    // another way; then it goes before the Qt application does.
    if (form.isVisible()) form.close();
  }
  SetExceptionReportPresenter(nullptr);
  return status;
}

}  // namespace veltrastor::ui
