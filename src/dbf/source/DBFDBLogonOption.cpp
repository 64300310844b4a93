/*
 * Holds a DBF source's logon settings and moves them between the registry, an ini section,
 * command-line parameters and a data-access connection. Each load path falls back to "dfAuto" when
 * no format is stored. The ini and command-line paths take the password from the environment when
 * none was given. ApplyToConnection writes the settings as connection options and also switches on
 * the engine's direct mode and its tolerance of data, metadata and index errors.
 * ReadFromConnection reads the same options back.
 */
#include "dbf/source/DBFDBLogonOption.h"

#include <cstdlib>
#include <filesystem>

#include "dac/DacConnection.h"
#include "platform/MyIniFile.h"
#include "platform/Text.h"

namespace veltrastor {

// Built once on first call; the function-local static keeps the returned reference valid for the
// whole run.
const std::vector<std::string>& DBFFormatNames() {
  static const std::vector<std::string> names = {"dfAuto",      "dfdBaseIII",     "dfdBaseIV",  "dfdBaseV",
                                                 "dfdBaseVII",  "dfFoxPro2",      "dfVisualFoxPro",
                                                 "dfHiPerSix",  "dfCodebase",     "dfClipper"};
  return names;
}

// The message is cleared first so an earlier failure does not linger. The blank check comes before
// the disk check. The error_code overload makes an unreadable path count as missing instead of
// throwing.
bool TDBFDBLogonOption::Validate() {
  ErrorMessage.clear();
  std::error_code ec;
  if (Trim(Database).empty())
    ErrorMessage = "Please choose DBF path.";
  else if (!std::filesystem::is_directory(Database, ec))
    ErrorMessage = "Path " + Database + " not exists.";
  return ErrorMessage.empty();
}

void TDBFDBLogonOption::LoadFromRegistry(const std::string& name) {
  TDBLogonOption::LoadFromRegistry(name);
  Username = ReadEntry(name, "Username");
  Database = ReadEntry(name, "Database");
  DBFFormat = ReadEntry(name, "DBFFormat");
  // An empty stored value means the same as no value, as in ReadIniValues.
  if (DBFFormat.empty()) DBFFormat = "dfAuto";
  CodePage = ReadEntry(name, "CodePage");
}

void TDBFDBLogonOption::SaveToRegistry(const std::string& name) {
  TDBLogonOption::SaveToRegistry(name);
  WriteEntry(name, "Username", Username);
  WriteEntry(name, "Database", Database);
  WriteEntry(name, "DBFFormat", DBFFormat);
  WriteEntry(name, "CodePage", CodePage);
}

void TDBFDBLogonOption::ReadIniValues(const TMyIniFile& ini, const std::string& section) {
  TDBLogonOption::ReadIniValues(ini, section);
  Username = ini.ReadString(section, "Username", "");
  Database = ini.ReadString(section, "Database", "");
  // Absent: every table's own header decides (a fixed dBase VII default misreads other folders).
  DBFFormat = ini.ReadString(section, "DBFFormat", "dfAuto");
  // A key that is present but empty also falls back, which the default argument alone would not
  // do.
  if (DBFFormat.empty()) DBFFormat = "dfAuto";
  CodePage = ini.ReadString(section, "CodePage", "");
  // The environment is consulted only after the base class has had its chance to set a password.
  if (Password.empty())
    if (const char* env = std::getenv(kDbfPasswordEnv)) Password = env;
}

void TDBFDBLogonOption::WriteIniValues(TMyIniFile& ini, const std::string& section) {
  TDBLogonOption::WriteIniValues(ini, section);
  ini.WriteString(section, "Username", Username);
  ini.WriteString(section, "Database", Database);
  ini.WriteString(section, "DBFFormat", DBFFormat);
  // An unset code page writes no key, and reading an absent key gives "" again.
  if (!CodePage.empty()) ini.WriteString(section, "CodePage", CodePage);
}

void TDBFDBLogonOption::LoadFromParams(const StringList& params) {
  Username = Trim(params.Value("dbf_username"));
  Password = Trim(params.Value("dbf_password"));
  if (Password.empty())
    if (const char* env = std::getenv(kDbfPasswordEnv)) Password = env;
  Database = Trim(params.Value("dbf_database"));
  DBFFormat = Trim(params.Value("dbf_format"));
  if (DBFFormat.empty()) DBFFormat = "dfAuto";
  CodePage = Trim(params.Value("dbf_codepage"));
  // A missing parameter yields "False"; any given value is kept lowercased.
  UseUnicode = LowerCase(Trim(params.Value("dbf_unicode")));
  if (UseUnicode.empty()) UseUnicode = "False";
}

std::string TDBFDBLogonOption::GetCmdLineParams() const {
  // Each setting becomes ` name="value"`, with the value placed between the quotes unchanged.
  auto p = [](const char* name, const std::string& v) { return std::string(" ") + name + "=\"" + v + "\""; };
  return p("dbf_username", Username) + p("dbf_password", Password) + p("dbf_database", Database) +
         p("dbf_format", DBFFormat) + p("dbf_unicode", UseUnicode) +
         (CodePage.empty() ? std::string() : p("dbf_codepage", CodePage));
}

std::string TDBFDBLogonOption::GetDescription() const {
  std::string d = TDBLogonOption::GetDescription() + ", DBFFormat: " + DBFFormat;
  if (!CodePage.empty()) d += ", CodePage: " + CodePage;
  return d;
}

void TDBFDBLogonOption::ReadFromConnection(const TDacConnection& c) {
  Username = c.Username;
  Password = c.Password;
  Database = c.Database;
  DBFFormat = c.Option("DBFFormat");
  CodePage = c.Option("CodePage");
  UseUnicode = c.Option("UseUnicode");
}

void TDBFDBLogonOption::ApplyToConnection(TDacConnection& c) {
  c.Database = Database;
  c.Username = Username;
  c.Password = Password;
  // An empty format is sent as "dfAuto", so the engine reads each table's header.
  c.SetOption("DBFFormat", DBFFormat.empty() ? "dfAuto" : DBFFormat);
  c.SetOption("UseUnicode", UseUnicode);
  c.SetOption("CodePage", CodePage);  // empty: the engine takes each table's own
  c.SetOption("Direct", "True");
  // Invalid values still come through as NULL with a counted warning, and a broken index never
  // stops a table from being read: it is scanned instead.
  c.SetOption("IgnoreDataErrors", "True");
  c.SetOption("IgnoreMetadataErrors", "True");
  c.SetOption("IgnoreIndexErrors", "True");
}

}  // namespace veltrastor
