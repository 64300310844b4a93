// Batch files that run a saved session unattended: a POSIX sh script (mode 0700, LF) whose
// one command starts the program with "session=" and "logfile=", every path absolute and in
// single quotes, so that no character of a path ($, `, quotes, blanks, line breaks) can run
// as shell. Before the script is written, the logon settings of both databases go into the
// session file's sections "SourceDB" and "TargetDB", which is what lets the unattended run
// log on without parameters. TLogonBatchFileCreator is the application's one creator; the
// desktop program installs the dialog it shows. Plain objects; main thread only.
#pragma once

#include <functional>
#include <string>

#include "app/RttiUtil.h"

namespace veltrastor {

class TLogonOption;

// The batch-file dialog's values and their check.
class TBatchOptions {
 public:
  virtual ~TBatchOptions() = default;

  std::string Kind = "session";
  std::string SessionFile;
  std::string LogFile;
  std::string BatchFile;
  // The text of the last failed validation.
  std::string Message;

  // First failure wins; its text goes to Message. True when valid.
  virtual bool Validate();
};

class TLogonBatchOptions : public TBatchOptions {
 public:
  // Either may be null (borrowed).
  TLogonOption* SourceLogonOption = nullptr;
  TLogonOption* TargetLogonOption = nullptr;

  // The logon options' own checks first, then the file names.
  bool Validate() override;
};

// The log and batch file names that go with a session file: its first extension replaced by
// ".log" and ".sh" (orders.uld -> orders.log, orders.sh in the same folder). A name without
// extension gets them appended.
std::string DefaultLogFileFor(const std::string& sessionFile);
std::string DefaultBatchFileFor(const std::string& sessionFile);

// `text` in single quotes for sh, each ' written '\''.
std::string ShellQuote(const std::string& text);

// The script's text: "#!/bin/sh", then exec 'program' 'kind=session file' 'logfile=log file'.
// Relative paths are made absolute against the current folder.
std::string BatchFileText(const std::string& program, const std::string& kind, const std::string& sessionFile,
                          const std::string& logFile);

// The running program's full path (/proc/self/exe).
std::string RunningProgramPath();

// Writes the batch file of validated options: first checks that the batch file's folder takes
// a new file (a temporary beside the target, mode 0700), then saves the logon settings into
// the session file, then renames the temporary over the batch file (replacing an old one).
// Raises IoError naming the file or folder that failed (also when the session file does not
// exist); on failure no existing file changes
// (an existing batch file stays as it was; the session file is touched only after the batch
// file's folder proved writable).
void WriteBatchFile(const TLogonBatchOptions& options, const std::string& program);

// Hides the password of a logon parameter text: the first `password="` (any case) keeps its
// text up to and including the quote, then six asterisks and the text from the next quote on.
std::string HidePasswordInParams(const std::string& text);

// The application's batch-file creator, holding the two logon options (borrowed) and the run
// kind ("" means a session run). Showing the dialog goes through the installed dialog
// function; without one, ShowDialog answers false.
class TLogonBatchFileCreator : public TObject {
 public:
  // Shows the batch-file dialog for the creator, the session file preset when not empty;
  // answers whether a batch file was created.
  using DialogFunction = std::function<bool(TLogonBatchFileCreator& creator, const std::string& sessionFile)>;

  TLogonBatchFileCreator(TLogonOption* source, TLogonOption* target) : source_(source), target_(target) {}

  TLogonOption* SourceLogonOption() const { return source_; }
  TLogonOption* TargetLogonOption() const { return target_; }
  const std::string& RunKind() const { return runKind_; }

  // Options for the dialog: kind "session", the creator's logon options, and, when a session
  // file is given, the three file names preset from it.
  TLogonBatchOptions NewOptions(const std::string& sessionFile = "") const;

  static void SetDialogFunction(DialogFunction show);
  bool ShowDialog();
  bool ShowDialogFor(const std::string& sessionFile);

 private:
  TLogonOption* source_;
  TLogonOption* target_;
  std::string runKind_;
};

}  // namespace veltrastor
