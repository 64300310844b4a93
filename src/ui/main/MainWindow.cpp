#include "ui/main/MainWindow.h"

#include <QMdiArea>

namespace veltrastor::ui {

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("MainForm");
  setWindowTitle("Veltrastor");
  auto* area = new QMdiArea(this);
  area->setObjectName("MDIArea");
  setCentralWidget(area);
  resize(1024, 700);
}

}  // namespace veltrastor::ui
