// The "Rename Tab Name" dialog: shows the tab's current caption and an edit preset to it.
// The caller applies the new name (RenamedTabCaption decides whether it counts). GUI thread.
#pragma once

#include <QDialog>

class QLineEdit;

namespace veltrastor::ui {

class TTabRenameDlg : public QDialog {
  Q_OBJECT
 public:
  TTabRenameDlg(const QString& currentName, QWidget* parent = nullptr);
  // The text of the "New Tab name" edit, as typed.
  QString NewName() const;

 private:
  QLineEdit* edit_;
};

}  // namespace veltrastor::ui
