#include "ui/main/ErrorMessageDialog.h"

#include <QMessageBox>

namespace veltrastor::ui {

void ShowErrorMessageDialog(QWidget* parent, const std::string& message) {
  QMessageBox::critical(parent, "Error Message", QString::fromStdString(message));
}

}  // namespace veltrastor::ui
