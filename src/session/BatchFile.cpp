/*
 * Checks and writes the shell script that runs a saved session. The options are validated first:
 * each logon, then the three file names. WriteBatchFile builds the script text, writes it to a
 * temporary file, saves the logon sections into the session file, and only then renames the
 * temporary into place. Any failure before the rename removes the temporary.
 * TLogonBatchFileCreator fills default options and passes itself to one process-wide dialog
 * function.
 */
#include "session/BatchFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "db/LogonOption.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

namespace fs = std::filesystem;

bool TBatchOptions::Validate() {
  Message.clear();
  if (Trim(SessionFile).empty()) Message = "Please enter sessoin file name.";
  else if (Trim(LogFile).empty()) Message = "Please enter log file name.";
  else if (Trim(BatchFile).empty()) Message = "Please enter batch file name.";
  return Message.empty();
}

bool TLogonBatchOptions::Validate() {
  Message.clear();
  // Source is checked before target, and a null logon is skipped. The first failing logon's
  // message is kept, and the file names are not checked.
  for (TLogonOption* logon : {SourceLogonOption, TargetLogonOption}) {
    if (logon && !logon->Validate()) {
      Message = logon->ErrorMessage;
      return false;
    }
  }
  return TBatchOptions::Validate();
}

namespace {

std::string ReplaceExtension(const std::string& file, const std::string& ext) {
  // The first point of the file name part, as the original replaced the first occurrence of
  // the extension; a point in a folder name is not an extension.
  const size_t slash = file.find_last_of('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = file.find('.', start);
  // "/tmp/v1.2/job.ini" gives "/tmp/v1.2/job.log". "notes" and ".profile" get the extension
  // appended.
  if (dot == std::string::npos || dot == start) return file + ext;
  const size_t lastDot = file.rfind('.');
  return file.substr(0, lastDot) + ext;
}

std::string Absolute(const std::string& file) {
  // On a failure of fs::absolute, the relative name is returned unchanged.
  if (file.empty() || file[0] == '/') return file;
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(file), ec);
  return ec ? file : p.lexically_normal().string();
}

std::string SystemError(int err) { return std::strerror(err); }

}  // namespace

std::string DefaultLogFileFor(const std::string& sessionFile) { return ReplaceExtension(sessionFile, ".log"); }
std::string DefaultBatchFileFor(const std::string& sessionFile) { return ReplaceExtension(sessionFile, ".sh"); }

// it's becomes 'it'\''s': the quote closes, an escaped quote follows, and the quote reopens.
std::string ShellQuote(const std::string& text) { return "'" + ReplaceAll(text, "'", "'\\''") + "'"; }

std::string BatchFileText(const std::string& program, const std::string& kind, const std::string& sessionFile,
                          const std::string& logFile) {
  // Both paths are made absolute when the script is written, so the script does not depend on the
  // folder it is started from.
  return "#!/bin/sh\nexec " + ShellQuote(program) + " " + ShellQuote(kind + "=" + Absolute(sessionFile)) + " " +
         ShellQuote("logfile=" + Absolute(logFile)) + "\n";
}

std::string RunningProgramPath() {
  std::error_code ec;
  // Reads a symbolic link that exists only where /proc is mounted, as on Linux.
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) throw IoError("Cannot find the running program's file (/proc/self/exe): " + ec.message());
  return p.string();
}

void WriteBatchFile(const TLogonBatchOptions& options, const std::string& program) {
  const std::string batch = Absolute(Trim(options.BatchFile));
  const std::string text = BatchFileText(program, options.Kind, Trim(options.SessionFile), Trim(options.LogFile));
  const fs::path folder = fs::path(batch).parent_path();
  std::error_code ec;
  const std::string sessionFile = Absolute(Trim(options.SessionFile));
  // The logon sections would otherwise make a file that is no session at all.
  if (!fs::is_regular_file(sessionFile, ec))
    throw IoError("Cannot write the batch file \"" + batch + "\": the session file \"" + sessionFile +
                  "\" does not exist");
  if (fs::is_directory(batch, ec)) throw IoError("Cannot write the batch file \"" + batch + "\": it is a folder");
  if (!fs::is_directory(folder, ec))
    throw IoError("Cannot write the batch file \"" + batch + "\": the folder \"" + folder.string() + "\" does not exist");

  // The script first goes to a temporary beside the target: a folder that takes no new file
  // fails here, before the session file is touched.
  std::string temp = batch + ".XXXXXX";
  // mkstemp needs the trailing XXXXXX, which it replaces with a unique name. Because the file sits
  // in the target's folder, the later rename stays on one file system.
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    throw IoError("Cannot write the batch file \"" + batch + "\": the folder \"" + folder.string() +
                  "\" is not writable (" + SystemError(errno) + ")");
  }
  // Throws, so no call to fail returns.
  auto fail = [&](const std::string& what, int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw IoError("Cannot write the batch file \"" + batch + "\": " + what + " (" + SystemError(err) + ")");
  };
  // 0700 lets the owner run the script directly.
  if (::fchmod(fd, 0700) != 0) fail("cannot set its mode", errno);
  size_t done = 0;
  // write may take fewer bytes than asked for, or be interrupted before writing; the loop
  // continues from `done` until all the text is written.
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("cannot write it", errno);
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) fail("cannot write it", errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    throw IoError("Cannot write the batch file \"" + batch + "\": cannot write it (" + SystemError(err) + ")");
  }

  // The session file is changed only after the script is safely on disk. If saving fails, the
  // temporary goes and the old batch file stays.
  try {
    const std::string session = Trim(options.SessionFile);
    if (options.SourceLogonOption) options.SourceLogonOption->SaveToIni(session, "SourceDB");
    if (options.TargetLogonOption) options.TargetLogonOption->SaveToIni(session, "TargetDB");
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  // The rename replaces any existing batch file in one step.
  if (::rename(temp.c_str(), batch.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    throw IoError("Cannot write the batch file \"" + batch + "\": " + SystemError(err));
  }
}

// The search ignores case, and only the first password is hidden. With text  user="a" Password="x
// y" mode=1, the result is user="a" Password="******" mode=1. Without a closing quote, everything
// after the stars is dropped.
std::string HidePasswordInParams(const std::string& text) {
  const std::string lower = LowerCase(text);
  const std::string word = "password=\"";
  const size_t at = lower.find(word);
  if (at == std::string::npos) return text;
  const size_t valueStart = at + word.size();
  const size_t close = text.find('"', valueStart);
  std::string shown = text.substr(0, valueStart) + "******\"";
  if (close != std::string::npos) shown += text.substr(close + 1);
  return shown;
}

// ---- TLogonBatchFileCreator ----

namespace {
// One function shared by all creators, empty until SetDialogFunction is called.
TLogonBatchFileCreator::DialogFunction& Dialog() {
  static TLogonBatchFileCreator::DialogFunction dialog;
  return dialog;
}
}  // namespace

TLogonBatchOptions TLogonBatchFileCreator::NewOptions(const std::string& sessionFile) const {
  TLogonBatchOptions o;
  // File names are filled only for a named session: "job.ini" gives "job.log" and "job.sh".
  o.Kind = runKind_.empty() ? "session" : runKind_;
  o.SourceLogonOption = source_;
  o.TargetLogonOption = target_;
  if (!sessionFile.empty()) {
    o.SessionFile = sessionFile;
    o.LogFile = DefaultLogFileFor(sessionFile);
    o.BatchFile = DefaultBatchFileFor(sessionFile);
  }
  return o;
}

void TLogonBatchFileCreator::SetDialogFunction(DialogFunction show) { Dialog() = std::move(show); }

bool TLogonBatchFileCreator::ShowDialog() { return ShowDialogFor(""); }

bool TLogonBatchFileCreator::ShowDialogFor(const std::string& sessionFile) {
  // Without a dialog function, reports false and shows nothing.
  if (!Dialog()) return false;
  return Dialog()(*this, sessionFile);
}

}  // namespace veltrastor
