/*
 * Decides whether the open conversion session has to be saved, asks the user about it, and saves
 * it through a save dialog that is passed in. IsChanged reads the session's own file again through
 * the session's factory, without refreshing from the databases, and compares that copy with
 * SameAs. NeedsSave adds the blank check and the Yes/No question on top of IsChanged.
 * SaveWithDialog writes to the file the dialog chose, and only then offers the batch-file dialog.
 * NormalizeSessionFileName is the check a dialog uses on the name the user typed.
 */
#include "session/SessionManager.h"

#include <filesystem>

#include "app/Log.h"
#include "platform/Folders.h"
#include "platform/Prompt.h"
#include "platform/Text.h"
#include "session/BatchFile.h"
#include "session/ConvertSession.h"
#include "session/SessionObjectFactory.h"

namespace veltrastor {

std::string NormalizeSessionFileName(const std::string& entered, const std::string& defaultExt, std::string& error) {
  namespace fs = std::filesystem;
  error.clear();
  std::string name = Trim(entered);
  if (name.empty()) {
    error = "Please choose/enter Sessoin file.";
    return "";
  }
  // Only a bare name moves into the documents subfolder and has its blanks replaced. For example,
  // "Run 1" becomes "<documents>/Veltrastor/Run_1". A name that has any folder part keeps its
  // spaces.
  if (!fs::path(name).has_parent_path()) {
    name = ReplaceAll(name, " ", "_");
    const std::string folder = DocumentsFolder() + "/Veltrastor";
    ForceFolders(folder);
    name = folder + "/" + name;
  }
  // A name with any dot suffix counts as having an extension. With defaultExt "uld", ".../Run_1"
  // becomes ".../Run_1.uld".
  if (!fs::path(name).has_extension()) name += "." + defaultExt;
  std::error_code ec;
  // The error_code form does not throw, and a failed check reads as "does not exist". That leads
  // to the write probe, whose non-empty result is the reason shown to the user.
  if (!fs::exists(name, ec)) {
    std::string why = TryWriteTextFile(name);
    if (!why.empty()) {
      error = "Can not create Session file \"" + name + "\": " + why + ", please select another file.";
      return "";
    }
  }
  return name;
}

bool TSessionManager::MakeBatchFile(const std::string& sessionFile) {
  // This is false when no creator was given.
  return creator_ && creator_->ShowDialogFor(sessionFile);
}

bool TSessionManager::IsChanged(TConvertSession& session) {
  // A session that has never been saved counts as changed.
  if (session.FileName.empty()) return true;
  try {
    auto stored = session.Factory().ReadSession(session.FileName);
    return !stored->SameAs(session);
  } catch (const std::exception& e) {
    TLog::Global().Debug("TSessionManager.IsChanged: " + session.FileName + ": " + e.what());
    return true;
  }
}

bool TSessionManager::NeedsSave(TConvertSession& session, IPrompt& prompt) {
  if (session.IsBlank() || !IsChanged(session)) return false;
  const std::string what = session.FileName.empty() ? session.Describe() : session.FileName;
  // The preset answer is No.
  return prompt.Ask("Veltrastor", "Save changed session now?\r\n" + what, PromptButtons::YesNo, PromptAnswer::No) ==
         PromptAnswer::Yes;
}

bool TSessionManager::SaveWithDialog(TConvertSession& session, ISessionSaveDialog& dialog) {
  auto choice = dialog.Execute(session);
  if (!choice) return false;
  session.SaveToFile(choice->FileName);
  std::error_code ec;
  // The existence check comes after SaveToFile. The batch-file dialog is offered only for a file
  // that is really on disk.
  const bool exists = std::filesystem::exists(choice->FileName, ec);
  if (exists && choice->MakeBatchFile) dialog.MakeBatchFile(choice->FileName);
  return exists;
}

}  // namespace veltrastor
