// The MySQL logon form: a "MySQL" tab (host, port, user, password, database with the server's
// databases in its drop-down list, Unicode) and an "SSH" tab (tunnel switch, SSH host, port,
// user, password), the recent-databases list above them and the connect row below. Listing
// the databases runs as a job like connecting. GUI thread only.
#pragma once

#include <QComboBox>

#include "ui/logon/DBLogonForm.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace veltrastor::ui {

// A combo box that asks before it drops down (the MySQL form fills it first).
class TDropDownComboBox : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  // Answers whether the list may drop down now; without it, it always may.
  std::function<bool()> BeforeDropDown;
  void showPopup() override;
  void ShowListNow() { QComboBox::showPopup(); }
};

class TMysqlLogonForm : public TDBLogonForm {
  Q_OBJECT
 public:
  explicit TMysqlLogonForm(QWidget* parent = nullptr);

  void ConnectionChanged() override;
  bool ValidateInput() override;
  void ShowOption(TDBLogonOption& option) override;
  void ReadOption(TDBLogonOption& option) override;

 protected:
  AfterOpenStep MakeAfterOpenStep() const override;
  void AfterConnected(const TLogonAttempt& attempt) override;

 private:
  void ShowDefaults();
  void UpdateSshEnabled();
  bool BeforeDatabaseDropDown();

  QTabWidget* tabs_;
  QLineEdit* server_;
  QSpinBox* port_;
  QLineEdit* user_;
  QLineEdit* password_;
  QCheckBox* savePassword_;
  TDropDownComboBox* database_;
  QCheckBox* useUnicode_;
  QCheckBox* useSsh_;
  QLineEdit* sshHost_;
  QSpinBox* sshPort_;
  QLineEdit* sshUser_;
  QLineEdit* sshPassword_;
  QCheckBox* sshSavePassword_;
  bool databasesFilled_ = false;
  QString databasesText_;
};

}  // namespace veltrastor::ui
