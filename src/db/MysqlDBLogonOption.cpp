/*
 * Holds the MySQL logon settings (server, port, user, database, unicode and local-infile options).
 * It moves them between recent entries, ini sections, command-line parameters and the data-access
 * connection, each time extending the base class's handling. A password missing from an ini
 * section or from the parameters is taken from the environment variable kMysqlPasswordEnv. After a
 * connect, the server's max_allowed_packet is read and kept, or left at 0 when it cannot be read.
 */
#include "db/MysqlDBLogonOption.h"

#include <cstdlib>

#include "app/Log.h"
#include "dac/DacConnection.h"
#include "db/DBDictionary.h"
#include "db/SSHConnection.h"
#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "platform/Text.h"

namespace veltrastor {

bool TMysqlDBLogonOption::Validate() {
  ErrorMessage.clear();
  // Fields are checked in this order and only the first missing one is reported. Database is not
  // required.
  if (Username.empty()) ErrorMessage = "Please enter Username.";
  else if (Password.empty()) ErrorMessage = "Please enter Password.";
  else if (Server.empty()) ErrorMessage = "Please enter Server (hostname or ip).";
  else if (Port.empty()) ErrorMessage = "Please enter Port.";
  return ErrorMessage.empty();
}

void TMysqlDBLogonOption::LoadFromRegistry(const std::string& name) {
  TDBLogonOption::LoadFromRegistry(name);
  Server = ReadEntry(name, "Server");
  std::string port = ReadEntry(name, "Port");
  // The port is loaded as text without a check. SaveToRegistry and ApplyToConnection check it
  // later.
  Port = port;
  Username = ReadEntry(name, "Username");
  Database = ReadEntry(name, "Database");
}

void TMysqlDBLogonOption::SaveToRegistry(const std::string& name) {
  // A port that is not a number throws before any value is written, so a bad save leaves the entry
  // unchanged. A good one is written in IntToStr's form.
  auto port = TryStrToInt(Port);
  if (!port) throw Error("'" + Port + "' is not a valid integer value");
  TDBLogonOption::SaveToRegistry(name);
  WriteEntry(name, "Server", Server);
  WriteEntry(name, "Port", IntToStr(*port));
  WriteEntry(name, "Username", Username);
  WriteEntry(name, "Database", Database);
}

void TMysqlDBLogonOption::ReadIniValues(const TMyIniFile& ini, const std::string& section) {
  TDBLogonOption::ReadIniValues(ini, section);
  Server = ini.ReadString(section, "Server", "");
  // A missing Port key reads as "3306".
  Port = ini.ReadString(section, "Port", "3306");
  Username = ini.ReadString(section, "Username", "");
  Database = ini.ReadString(section, "Database", "");
  LocalInfile = StrToBoolDef(Trim(ini.ReadString(section, "LocalInfile", "")), false);
  // The environment only fills an empty password, so a stored one takes precedence.
  if (Password.empty())
    if (const char* env = std::getenv(kMysqlPasswordEnv)) Password = env;
}

void TMysqlDBLogonOption::WriteIniValues(TMyIniFile& ini, const std::string& section) {
  TDBLogonOption::WriteIniValues(ini, section);
  ini.WriteString(section, "Server", Server);
  ini.WriteString(section, "Port", Port);
  ini.WriteString(section, "Username", Username);
  ini.WriteString(section, "Database", Database);
  // When off, the key is removed instead of written as false, so the section carries it only when
  // it is set.
  if (LocalInfile)
    ini.WriteString(section, "LocalInfile", "1");
  else
    ini.DeleteKey(section, "LocalInfile");
}

namespace {
std::string Param(const StringList& params, const char* first, const char* second) {
  // The prefixed name comes first and the plain one is the fallback: an empty mysql_server with
  // server=db1 gives "db1".
  std::string v = Trim(params.Value(first));
  if (v.empty()) v = Trim(params.Value(second));
  return v;
}
}  // namespace

void TMysqlDBLogonOption::LoadFromParams(const StringList& params) {
  Username = Param(params, "mysql_username", "username");
  Password = Param(params, "mysql_password", "password");
  if (Password.empty())
    if (const char* env = std::getenv(kMysqlPasswordEnv)) Password = env;
  Server = Param(params, "mysql_server", "server");
  Database = Param(params, "mysql_database", "database");
  Port = Param(params, "mysql_port", "port");
  UseUnicode = LowerCase(Param(params, "mysql_unicode", "unicode"));
  LocalInfile = StrToBoolDef(Param(params, "mysql_local_infile", "local_infile"), false);
}

std::string TMysqlDBLogonOption::GetCmdLineParams() const {
  // Each value follows a space as name="value", using the prefixed names LoadFromParams reads
  // first. The local-infile flag appears only when it is set.
  auto p = [](const char* name, const std::string& v) { return std::string(" ") + name + "=\"" + v + "\""; };
  return p("mysql_username", Username) + p("mysql_password", Password) + p("mysql_server", Server) +
         p("mysql_database", Database) + p("mysql_port", Port) + p("mysql_unicode", UseUnicode) +
         (LocalInfile ? p("mysql_local_infile", "1") : std::string());
}

void TMysqlDBLogonOption::ReadFromConnection(const TDacConnection& c) {
  Server = c.Server;
  Port = IntToStr(c.Port);
  Username = c.Username;
  Password = c.Password;
  Database = c.Database;
  UseUnicode = c.Option("UseUnicode");
  LocalInfile = StrToBoolDef(c.Option("LocalInfile"), false);
}

void TMysqlDBLogonOption::ApplyToConnection(TDacConnection& c) {
  c.Server = Server;
  auto port = TryStrToInt(Port);
  // A port that is not a number or is outside 1 to 65535 becomes 3306. For example, "0" and "abc"
  // both connect on 3306.
  c.Port = port && *port > 0 && *port < 65536 ? static_cast<int>(*port) : 3306;
  c.Username = Username;
  c.Password = Password;
  c.Database = Database;
  c.SetOption("UseUnicode", UseUnicode);
  // Writes "True" when on, and an empty option when off.
  c.SetOption("LocalInfile", LocalInfile ? "True" : "");
}

void TMysqlDBLogonOption::ReadFrom(const TDacConnection& connection, const TSSHConnection& ssh) {
  TDBLogonOption::ReadFrom(connection, ssh);
  // While the tunnel is up, the port and, when it is set, the server come from the tunnel's
  // destination, replacing what the base class read.
  if (ssh.Connected()) {
    Port = IntToStr(ssh.DestPort);
    if (!ssh.DestHost.empty()) Server = ssh.DestHost;
  }
}

void TMysqlDBLogonOption::AfterConnect(TDacConnection& connection) {
  // Reset first, so a closed connection or a failed read leaves 0 instead of an older value.
  maxAllowedPacket_ = 0;
  if (!connection.Connected()) return;
  try {
    auto q = connection.NewQuery();
    q->SetSQL("select @@max_allowed_packet");
    q->Open();
    if (q->Next()) maxAllowedPacket_ = q->AsInt64(0);
    q->Close();
    TLog::Global().Debug("max_allowed_packet system value: " + IntToStr(maxAllowedPacket_));
  } catch (const std::exception& e) {
    // A failed read is only logged, so the connect still counts as successful.
    TLog::Global().Debug(std::string("max_allowed_packet read exception: ") + e.what());
  }
}

std::string TMysqlDBLogonOption::GetConnectionText(const TDacConnection& connection) const {
  // Over SSH the text names the SSH host and not Server, for example "SSH user@host:3306:shop".
  if (UseSSH) return "SSH " + Username + "@" + SSHOption.SSHHost + ":" + Port + ":" + Database;
  return TDBLogonOption::GetConnectionText(connection);
}

}  // namespace veltrastor
