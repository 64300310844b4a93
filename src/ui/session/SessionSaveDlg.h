// The "Save Session" dialog: a file name (with a browse button) preset from the session, the
// session's description, and "OK", "Save && Make Batch File" and "Cancel". A save button
// checks the name by the session file rules (NormalizeSessionFileName) and keeps the dialog
// open, with the message and the focus on the name, until the name is usable. The batch-file
// dialog is a hook; without one the batch button is hidden. GUI thread.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "session/SessionManager.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace veltrastor::ui {

class TSessionSaveDlg : public QDialog, public ISessionSaveDialog {
  Q_OBJECT
 public:
  explicit TSessionSaveDlg(QWidget* parent = nullptr);

  // Fills the dialog from the session without showing it (Execute does this and runs it
  // modally; tests and callers that show it themselves use it with open()).
  void Prepare(TConvertSession& session);
  // The checked choice after the dialog was accepted.
  const std::optional<TSessionSaveChoice>& Choice() const { return choice_; }

  std::optional<TSessionSaveChoice> Execute(TConvertSession& session) override;
  // Runs the hook (nothing without one).
  void MakeBatchFile(const std::string& sessionFile) override;
  // The batch-file dialog for a saved session file; set: "Save && Make Batch File" shows.
  void SetMakeBatchFileHook(std::function<void(const std::string&)> hook);

  QLineEdit* FileEdit() const { return file_; }
  QLabel* DescriptionLabel() const { return description_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* BatchButton() const { return batch_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  // Keeps the dialog's size and position for the next time.
  void done(int result) override;

 private:
  void Confirm(bool makeBatch);
  void Browse();

  QLineEdit* file_;
  QPushButton* browse_;
  QLabel* description_;
  QPushButton* ok_;
  QPushButton* batch_;
  QPushButton* cancel_;
  std::string filter_;
  std::string defaultExt_;
  std::optional<TSessionSaveChoice> choice_;
  std::function<void(const std::string&)> hook_;
};

}  // namespace veltrastor::ui
