#include "ui/main/DesktopRunner.h"

#include <QApplication>
#include <clocale>
#include <exception>

#include "app/App.h"
#include "app/ExceptionStat.h"
#include "ui/main/ErrorMessageDialog.h"
#include "ui/main/MainWindow.h"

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
  // Qt sets the C locale from the environment; data never goes through it.
  std::setlocale(LC_NUMERIC, "C");
  SetExceptionReportPresenter(
      [](const std::string& message) { ShowErrorMessageDialog(QApplication::activeWindow(), message); });
  int status = 0;
  {
    TMainForm form(TMainFormSetup::FromApplication());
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
