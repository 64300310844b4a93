// The unattended run of the conversion program: logs both databases on (from parameters or
// from the session file's "SourceDB"/"TargetDB" sections), then runs a workspace (a list of
// session files), one session file, or an SQL script file, writing what happens to the run's
// log. Each side decides on command-line logon from its own parameter names ("dbf_..." for
// the DBF source; "mysql_..." and the plain names for the MySQL target), and in a workspace
// every session logs on from its own sections unless parameters are given.
// Main thread only.
#pragma once

#include <functional>
#include <string>

#include "app/CmdLineProcessor.h"

namespace veltrastor {

class TDBObjectFactory;

// What running one session gave, for the exit status.
struct TSessionRunResult {
  int itemsFailed = 0;   // items that failed or were only partly converted
  bool completed = true; // false when the run ended in an exception
};

class TDBConvertCmdLineProcessor : public TCmdLineProcessor {
 public:
  using SessionRunner = std::function<TSessionRunResult(const std::string& sessionFile, const std::string& logFile)>;

  TDBConvertCmdLineProcessor(std::vector<std::string> parameters, TDBObjectFactory* source,
                             TDBObjectFactory* dest);
  // Runs one session file (load, execute with a log outputer); set by the program once its
  // session classes are registered.
  void SetSessionRunner(SessionRunner runner) { runner_ = std::move(runner); }

  // The session extensions that the command line accepts.
  static bool IsSessionFileName(const std::string& fileName);
  // Whether the source (DBF) and target (MySQL) sides log on from the parameters.
  bool SourceUsesParams() const;
  bool DestUsesParams() const;

 protected:
  bool RunCommands() override;

 private:
  bool Logon(const std::string& sessionFile);
  bool LogonSide(TDBObjectFactory* factory, bool fromParams, const std::string& sessionFile,
                 const char* section, const char* fallbackSection, const char* noLogonText);
  void RunWorkspace(const std::string& workspace);
  // The exit status of one session: 1 when it could not run at all (missing, invalid, not
  // loaded, ended in an exception), 2 when items failed, else 0. Never raises.
  int RunSessionFile(const std::string& sessionFile);
  void RunSqlFile(const std::string& fileName, const std::string& target);

  TDBObjectFactory* source_;
  TDBObjectFactory* dest_;
  SessionRunner runner_;
};

// The first lines of a script for the log, with its secrets masked (MaskSecrets), so that no
// password reaches a log file.
std::string ScriptLogExcerpt(const std::string& script, int maxLines = 5);

}  // namespace veltrastor
