/*
 * Drives the unattended conversion run: RunCommands takes the first of a workspace, a session or
 * an SQL file parameter, and a workspace skips the up-front logon because each listed session logs
 * on itself. LogonSide logs one side on from the parameters when that side's names appear, else
 * from the session file's section, and logs an error when neither is there. Session files go
 * through the injected runner and map to status 0, 1 or 2; SQL files are read, logged as a masked
 * excerpt and executed on the chosen side. The status only rises through RaiseExitCode, so the
 * worst outcome is kept.
 */
#include "app/DBConvertCmdLineProcessor.h"

#include <algorithm>
#include <filesystem>

#include "app/Log.h"
#include "dac/DacConnection.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/SqlExecutor.h"
#include "platform/MyIniFile.h"
#include "platform/StringList.h"
#include "platform/Text.h"
#include "platform/Utf8.h"

namespace veltrastor {

namespace {

bool ContainsLogonWord(const std::string& lowerName) {
  // Substring match: "dbf_server" and "mysql_database" both count, as does any name that contains
  // either word.
  return lowerName.find("database") != std::string::npos || lowerName.find("server") != std::string::npos;
}

StringList ParamList(const std::vector<std::string>& params) {
  StringList list;
  for (const auto& p : params) {
    size_t eq = p.find('=');
    if (eq == std::string::npos) continue;
    // Both halves are trimmed and entries without "=" are dropped, so " server = host " becomes
    // "server=host".
    list.Add(Trim(std::string_view(p).substr(0, eq)) + "=" + Trim(std::string_view(p).substr(eq + 1)));
  }
  return list;
}

bool FileExists(const std::string& name) {
  std::error_code ec;
  // The error_code overload gives false instead of throwing for paths it cannot inspect;
  // directories also give false.
  return std::filesystem::is_regular_file(name, ec);
}

}  // namespace

TDBConvertCmdLineProcessor::TDBConvertCmdLineProcessor(std::vector<std::string> parameters,
                                                       TDBObjectFactory* source, TDBObjectFactory* dest)
    : TCmdLineProcessor(std::move(parameters)), source_(source), dest_(dest) {}

bool TDBConvertCmdLineProcessor::IsSessionFileName(const std::string& fileName) {
  std::string ext = std::filesystem::path(fileName).extension().string();
  // The comparison is case-sensitive, so "a.ULD" is refused.
  return ext == ".uld" || ext == ".ulq" || ext == ".uls" || ext == ".ula";
}

bool TDBConvertCmdLineProcessor::SourceUsesParams() const {
  for (const auto& p : Parameters()) {
    std::string name = LowerCase(Trim(std::string_view(p).substr(0, p.find('='))));
    if (p.find('=') != std::string::npos && name.rfind("dbf_", 0) == 0 && ContainsLogonWord(name)) return true;
  }
  return false;
}

bool TDBConvertCmdLineProcessor::DestUsesParams() const {
  for (const auto& p : Parameters()) {
    std::string name = LowerCase(Trim(std::string_view(p).substr(0, p.find('='))));
    // Every name not starting with "dbf_" belongs to the target, so "mysql_server" and a plain
    // "server" both count.
    if (p.find('=') == std::string::npos || name.rfind("dbf_", 0) == 0) continue;
    if (ContainsLogonWord(name)) return true;
  }
  return false;
}

bool TDBConvertCmdLineProcessor::LogonSide(TDBObjectFactory* factory, bool fromParams,
                                           const std::string& sessionFile, const char* section,
                                           const char* fallbackSection, const char* noLogonText) {
  TDBLogon& logon = factory->GetLogon();
  try {
    // Any exception from these logon calls or from reading the ini file is logged and counts as a
    // failed logon.
    if (fromParams) return logon.LogonByParams(ParamList(Parameters()));
    if (!sessionFile.empty() && FileExists(sessionFile)) {
      TMyIniFile ini(sessionFile);
      if (ini.SectionExists(section)) return logon.LogonByIniFile(sessionFile, section);
      // Used only when source and target share one factory, whose logon may sit in the "TargetDB"
      // section.
      if (fallbackSection && ini.SectionExists(fallbackSection))
        return logon.LogonByIniFile(sessionFile, fallbackSection);
    }
  } catch (const std::exception& e) {
    Logger().Error(e.what());
    return false;
  }
  Logger().Error(noLogonText);
  return false;
}

bool TDBConvertCmdLineProcessor::Logon(const std::string& sessionFile) {
  if (!source_ && !dest_) return true;
  // A shared factory is logged on once, through the source side, with "TargetDB" as its fallback
  // section.
  bool sameDB = source_ && source_ == dest_;
  if (source_ && !LogonSide(source_, SourceUsesParams(), sessionFile, "SourceDB", sameDB ? "TargetDB" : nullptr,
                            "Can not logon Source DB, no cmd params, no ini values."))
    return false;
  if (dest_ && !sameDB &&
      !LogonSide(dest_, DestUsesParams(), sessionFile, "TargetDB", nullptr,
                 "Can not logon Target DB, no cmd params, no ini values."))
    return false;
  return true;
}

bool TDBConvertCmdLineProcessor::RunCommands() {
  const std::string session = ParamValue("session");
  const std::string workspace = ParamValue("workspace");
  if (!workspace.empty()) {
    // Workspace wins over every other parameter and returns true even when sessions failed; the
    // exit status carries that.
    RunWorkspace(workspace);
    return true;
  }
  if (!Logon(session)) {
    RaiseExitCode(kExitCannotRun);
    return false;
  }
  if (!session.empty()) {
    // Returns true even for a failed session, since the status already holds its result.
    RaiseExitCode(RunSessionFile(session));
    return true;
  }
  static const std::pair<const char*, const char*> kSql[] = {
      {"source_sql", "source"}, {"dest_sql", "dest"}, {"sql", "check"}};
  // Checked in this order and only the first one given runs: with both source_sql and sql, only
  // source_sql executes.
  for (const auto& [name, target] : kSql) {
    std::string file = ParamValue(name);
    if (!file.empty()) {
      RunSqlFile(file, target);
      return true;
    }
  }
  return true;
}

void TDBConvertCmdLineProcessor::RunWorkspace(const std::string& workspace) {
  if (!FileExists(workspace)) {
    Logger().Error("workspace file: " + workspace + " not exists.");
    RaiseExitCode(kExitCannotRun);
    return;
  }
  Logger().Info(workspace);
  StringList lines;
  lines.SetText(EnsureUtf8(ReadFileBytes(workspace)));
  // Every session is tried: one that is missing, cannot be loaded, cannot log on or fails
  // makes the workspace's status 2, and the next one runs.
  for (const auto& line : lines) {
    std::string session = Trim(line);
    if (session.empty()) continue;
    // Each session logs on from its own sections unless the parameters say otherwise.
    if (FileExists(session) && !Logon(session)) {
      RaiseExitCode(kExitItemsFailed);
      continue;
    }
    if (RunSessionFile(session) != kExitSuccess) RaiseExitCode(kExitItemsFailed);
  }
}

int TDBConvertCmdLineProcessor::RunSessionFile(const std::string& sessionFile) {
  if (!FileExists(sessionFile)) {
    Logger().Error("session file: " + sessionFile + " not exists.");
    return kExitCannotRun;
  }
  Logger().Info(sessionFile);
  if (!IsSessionFileName(sessionFile)) {
    Logger().Error("invalid session file: " + sessionFile);
    return kExitCannotRun;
  }
  if (!runner_) {
    Logger().Error("This build cannot run sessions yet: " + sessionFile);
    return kExitCannotRun;
  }
  TSessionRunResult result;
  try {
    result = runner_(sessionFile, LogFileName());
  } catch (const std::exception& e) {
    // Loading failed (or the run ended in an exception): named with its file, so that the
    // line is clear also among the other sessions of a workspace.
    std::string message = e.what();
    // The file name is added only when the message does not already contain it.
    if (message.find(sessionFile) == std::string::npos) message = "session file: " + sessionFile + ": " + message;
    Logger().Error(message);
    return kExitCannotRun;
  }
  // An unfinished run outranks failed items: status 1 even when itemsFailed is positive.
  if (!result.completed) return kExitCannotRun;
  if (result.itemsFailed > 0) return kExitItemsFailed;
  return kExitSuccess;
}

void TDBConvertCmdLineProcessor::RunSqlFile(const std::string& fileName, const std::string& target) {
  TDBObjectFactory* factory = nullptr;
  if (target == "source") factory = source_;
  else if (target == "dest") factory = dest_;
  else factory = source_ ? source_ : dest_;
  if (!factory) {
    Logger().Error("can not execute sql file, check your parameter sql/source_sql/dest_sql.");
    RaiseExitCode(kExitCannotRun);
    return;
  }
  // A pipe (such as a shell's process substitution) is read like a file.
  std::error_code ec;
  // exists instead of is_regular_file lets pipes and other special files through while directories
  // are still refused.
  if (!std::filesystem::exists(fileName, ec) || std::filesystem::is_directory(fileName, ec)) {
    Logger().Error("sql file: " + fileName + " not exists.");
    RaiseExitCode(kExitCannotRun);
    return;
  }
  std::string script;
  try {
    script = EnsureUtf8(ReadFileBytes(fileName));
  } catch (const std::exception& e) {
    Logger().Error(e.what());  // names the file
    RaiseExitCode(kExitCannotRun);
    return;
  }
  Logger().Info("start execute sql.");
  try {
    Logger().Info(ScriptLogExcerpt(script));
    factory->GetSqlExecutor().ExecuteSql(script);
  } catch (const std::exception& e) {
    // The error text is masked like the excerpt, and a failing script counts as failed items
    // (status 2), not as a run that could not start.
    Logger().Error("exception: " + MaskSecrets(e.what()));
    RaiseExitCode(kExitItemsFailed);
  }
  Logger().Info("end execute sql.");
}

std::string ScriptLogExcerpt(const std::string& script, int maxLines) {
  StringList lines;
  lines.SetText(script);
  // The shown lines are masked together, so a secret whose literal starts on another line
  // than its keyword is still found; a literal cut by the excerpt's end is masked to the end.
  std::string shown;
  // A negative maxLines shows no lines; with the default 5 and a 12-line script the excerpt ends
  // with "... (7 more lines)".
  const size_t count = std::min(lines.Count(), static_cast<size_t>(maxLines < 0 ? 0 : maxLines));
  for (size_t i = 0; i < count; ++i) {
    if (i) shown += "\r\n";
    shown += lines[i];
  }
  std::string out = MaskSecrets(shown);
  if (lines.Count() > count)
    out += "\r\n... (" + IntToStr(static_cast<int64_t>(lines.Count() - count)) + " more lines)";
  return out;
}

}  // namespace veltrastor
