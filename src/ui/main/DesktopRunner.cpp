#include "ui/main/DesktopRunner.h"

#include <QApplication>
#include <clocale>

#include "app/ExceptionStat.h"
#include "ui/main/ErrorMessageDialog.h"
#include "ui/main/MainWindow.h"

namespace veltrastor::ui {

int RunDesktop(int& argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Veltrastor");
  // Qt sets the C locale from the environment; data never goes through it.
  std::setlocale(LC_NUMERIC, "C");
  SetExceptionReportPresenter(
      [](const std::string& message) { ShowErrorMessageDialog(QApplication::activeWindow(), message); });
  TMainForm form;
  form.show();
  int status = QApplication::exec();
  SetExceptionReportPresenter(nullptr);
  return status;
}

}  // namespace veltrastor::ui
