// The "Create Batch File" dialog: the session file, the log file and the batch file (a sh
// script), the logon settings of both databases that go into the session file (passwords
// hidden), and "OK", Cancel and "Create && Schedule Task", which hands the new script to the
// task scheduler's wizard. A refused value or a file that cannot be written is shown and the
// dialog stays open. GUI thread only; borrows the creator.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "session/BatchFile.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace veltrastor::ui {

class TLogonBatchFileCreateDlg : public QDialog {
  Q_OBJECT
 public:
  TLogonBatchFileCreateDlg(TLogonBatchFileCreator& creator, QWidget* parent = nullptr);

  // Presets the session file and the log and batch files that go with it.
  void SetSessionFile(const std::string& sessionFile);
  const TLogonBatchOptions& Options() const { return options_; }

  // What "Create && Schedule Task" does with the new batch file (the task scheduler window's
  // new task wizard, then the window); tests may replace it.
  std::function<void(QWidget* parent, const std::string& batchFile)> schedule;
  // The program the batch file starts (the running one unless set).
  std::string program;

 private:
  bool Create();
  void Ok();
  void CreateAndSchedule();
  void Warn(const QString& text, QWidget* focus);

  TLogonBatchFileCreator& creator_;
  TLogonBatchOptions options_;
  QLineEdit* session_;
  QLineEdit* log_;
  QLineEdit* batch_;
  QGroupBox* sourceBox_;
  QGroupBox* targetBox_;
  QLabel* sourceParams_;
  QLabel* targetParams_;
};

// Shows the dialog modally for the creator (the session file preset when not empty); true when
// a batch file was created.
bool ShowBatchFileDialog(TLogonBatchFileCreator& creator, const std::string& sessionFile, QWidget* parent);

}  // namespace veltrastor::ui
