// The DBF logon form: the folder of the DBF tables (with a folder-browse button), the table
// format, the code page the tables are read in (each table's own by default), user name and
// password (kept and passed on; the engine does not use them), Unicode and save-password, the
// recent-databases list above and the connect row below. GUI thread only.
#pragma once

#include "ui/logon/DBLogonForm.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

namespace veltrastor::ui {

class TDBFLogonForm : public TDBLogonForm {
  Q_OBJECT
 public:
  explicit TDBFLogonForm(QWidget* parent = nullptr);

  void ConnectionChanged() override;
  bool ValidateInput() override;
  void ShowOption(TDBLogonOption& option) override;
  void ReadOption(TDBLogonOption& option) override;

 private:
  void Browse();

  QLineEdit* path_;
  QToolButton* browse_;
  QComboBox* format_;
  QComboBox* codePage_;
  QLineEdit* user_;
  QLineEdit* password_;
  QCheckBox* useUnicode_;
  QCheckBox* savePassword_;
};

}  // namespace veltrastor::ui
