// The about box: the program's version, its web site and support address, and the libraries
// it is built with and their licences. GUI thread only.
#pragma once

#include <QDialog>

namespace veltrastor::ui {

class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(QWidget* parent = nullptr);
};

}  // namespace veltrastor::ui
