// Whether a session needs saving, and saving it through the save dialog. The dialog and the
// question are screens of the desktop program: the question goes through the prompt
// interface, the dialog through ISessionSaveDialog. The application holds one session manager,
// which refers to the application's batch-file creator (borrowed) for "Save && Make Batch
// File". Main thread only; borrows everything it is given.
#pragma once

#include <optional>
#include <string>

#include "app/RttiUtil.h"

namespace veltrastor {

class IPrompt;
class TConvertSession;
class TLogonBatchFileCreator;

// What the save dialog answered: the file and whether a batch file is wanted too.
struct TSessionSaveChoice {
  std::string FileName;
  bool MakeBatchFile = false;
};

class ISessionSaveDialog {
 public:
  virtual ~ISessionSaveDialog() = default;
  // Shows the dialog (file name preset, filter, default extension, description); nullopt
  // when cancelled. The name is checked with NormalizeSessionFileName before it is returned.
  virtual std::optional<TSessionSaveChoice> Execute(TConvertSession& session) = 0;
  // The batch-file dialog for a saved session file.
  virtual void MakeBatchFile(const std::string& sessionFile) = 0;
};

// The save dialog's rules for the entered name: blank -> "Please choose/enter Sessoin file.";
// no folder -> blanks become "_" and the file goes into the documents folder's "Veltrastor"
// subfolder (created); no extension -> "." + defaultExt; a file that does not exist yet must be
// creatable, else "Can not create Session file \"...\": <error>, please select another file.".
// Returns the file name to use, or sets `error` and returns "".
std::string NormalizeSessionFileName(const std::string& entered, const std::string& defaultExt, std::string& error);

class TSessionManager : public TObject {
 public:
  explicit TSessionManager(TLogonBatchFileCreator* creator = nullptr) : creator_(creator) {}
  TLogonBatchFileCreator* BatchFileCreator() const { return creator_; }
  // The batch-file dialog with the session file preset (the creator's ShowDialogFor);
  // false without a creator or when no batch file was made.
  bool MakeBatchFile(const std::string& sessionFile);

  // True when the session has no file or differs from what its file holds (read without
  // touching the databases).
  static bool IsChanged(TConvertSession& session);
  // Not blank, changed, and the user answers Yes to "Save changed session now?".
  static bool NeedsSave(TConvertSession& session, IPrompt& prompt);
  // Saves through the dialog; returns whether the file exists afterwards.
  static bool SaveWithDialog(TConvertSession& session, ISessionSaveDialog& dialog);

 private:
  TLogonBatchFileCreator* creator_;
};

}  // namespace veltrastor
