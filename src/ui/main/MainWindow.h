// The desktop program's main window (captioned "Veltrastor"). Owned by the desktop runner;
// GUI thread only.
#pragma once

#include <QMainWindow>

namespace veltrastor::ui {

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* parent = nullptr);
};

}  // namespace veltrastor::ui
