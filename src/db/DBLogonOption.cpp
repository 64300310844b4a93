/*
 * Fills the part of every kind's logon option that all kinds share: the Unicode flag, the SSH
 * switch and the tunnel settings. These are stored in the recent-connection store
 * (LoadFromRegistry, SaveToRegistry) and in session-file sections (ReadIniValues, WriteIniValues),
 * and each storage method runs the base option's version before adding its own keys. ReadFrom and
 * ApplyTo move the tunnel settings between the option and a live tunnel, then hand the database
 * settings to the kind's ReadFromConnection or ApplyToConnection.
 */
#include "db/DBLogonOption.h"

#include "dac/DacConnection.h"
#include "db/DBDictionary.h"
#include "db/PasswordCipher.h"
#include "db/SSHConnection.h"
#include "platform/MyIniFile.h"
#include "platform/Text.h"

namespace veltrastor {

std::string TDBLogonOption::GetRegistryKey() const {
  std::string k = GetDBType();
  // Only these two kind names are respelled; any other name is used as GetDBType returns it, so
  // "SQL Server" gives a key ending in SqlServerList.
  if (k == "PostgreSQL") k = "Postgres";
  else if (k == "SQL Server") k = "SqlServer";
  return "Software\\Quillane\\" + k + "List";
}

std::string TDBLogonOption::GetDescription() const {
  return "DBType: " + GetDBType() + ", UseSSH: " + BoolToFlag(UseSSH) + ", UseUnicode: " + UseUnicode;
}

// A tunnel password counts only while UseSSH is on; one left over with the tunnel off does not
// make the option hold a password.
bool TDBLogonOption::HoldsPassword() const {
  return TLogonOption::HoldsPassword() || (UseSSH && !SSHOption.SSHPassword.empty());
}

void TDBLogonOption::LoadFromRegistry(const std::string& name) {
  TLogonOption::LoadFromRegistry(name);
  std::string u = ReadEntry(name, "UseUnicode");
  // A missing entry is read as "0", so the flag becomes "False" here although a fresh option
  // starts as "True". Whatever text is stored, the field ends up exactly "True" or "False".
  UseUnicode = StrToBoolDef(u.empty() ? "0" : u, false) ? "True" : "False";
  UseSSH = StrToBoolDef(ReadEntry(name, "UseSSH"), false);
  // Tunnel keys are read only when UseSSH is on; a missing or non-numeric port falls back to 22.
  if (UseSSH) {
    SSHOption.SSHHost = ReadEntry(name, "SSHHost");
    SSHOption.SSHPort = static_cast<int>(StrToIntDef(ReadEntry(name, "SSHPort"), 22));
    SSHOption.SSHUserName = ReadEntry(name, "SSHUserName");
    SSHOption.SSHSavePassword = StrToBoolDef(ReadEntry(name, "SSHSavePassword"), false);
    SSHOption.SSHPasswordEncrypted = StrToBoolDef(ReadEntry(name, "SSHPasswordEncrypted"), false);
    SSHOption.SSHPassword = ReadPassword(ReadEntry(name, "SSHPassword"), SSHOption.SSHPasswordEncrypted);
  }
}

void TDBLogonOption::SaveToRegistry(const std::string& name) {
  TLogonOption::SaveToRegistry(name);
  WriteEntry(name, "UseUnicode", BoolToIni(StrToBoolDef(UseUnicode, false)));
  WriteEntry(name, "UseSSH", BoolToIni(UseSSH));
  if (UseSSH) {
    WriteEntry(name, "SSHHost", SSHOption.SSHHost);
    WriteEntry(name, "SSHPort", IntToStr(SSHOption.SSHPort));
    WriteEntry(name, "SSHUserName", SSHOption.SSHUserName);
    WriteEntry(name, "SSHSavePassword", BoolToIni(SSHOption.SSHSavePassword));
    // The password is stored only in encrypted form, so the flag is written as true. When saving
    // is off or no password is set, an empty value is written instead.
    WriteEntry(name, "SSHPasswordEncrypted", BoolToIni(true));
    WriteEntry(name, "SSHPassword",
               SSHOption.SSHSavePassword && !SSHOption.SSHPassword.empty() ? EncryptPassword(SSHOption.SSHPassword)
                                                                           : std::string());
  }
}

void TDBLogonOption::ReadIniValues(const TMyIniFile& ini, const std::string& section) {
  TLogonOption::ReadIniValues(ini, section);
  UseUnicode = StrToBoolDef(ini.ReadString(section, "UseUnicode", "False"), false) ? "True" : "False";
  UseSSH = ini.ReadBool(section, "UseSSH", false);
  // Resetting first means a section with UseSSH off leaves the defaults (empty host, port 22, no
  // password), not values from an earlier read.
  SSHOption = TSSHConnectionOption();
  if (UseSSH) {
    SSHOption.SSHHost = ini.ReadString(section, "SSHHost", "");
    SSHOption.SSHPort = static_cast<int>(ini.ReadInteger(section, "SSHPort", 22));
    SSHOption.SSHUserName = ini.ReadString(section, "SSHUserName", "");
    SSHOption.SSHSavePassword = ini.ReadBool(section, "SSHSavePassword", false);
    SSHOption.SSHPasswordEncrypted = ini.ReadBool(section, "SSHPasswordEncrypted", false);
    SSHOption.SSHPassword = ReadPassword(ini.ReadString(section, "SSHPassword", ""), SSHOption.SSHPasswordEncrypted);
  }
}

void TDBLogonOption::WriteIniValues(TMyIniFile& ini, const std::string& section) {
  TLogonOption::WriteIniValues(ini, section);
  ini.WriteString(section, "UseUnicode", StrToBoolDef(UseUnicode, false) ? "True" : "False");
  ini.WriteBool(section, "UseSSH", UseSSH);
  ini.WriteString(section, "DBType", GetDBType());
  if (UseSSH) {
    ini.WriteString(section, "SSHHost", SSHOption.SSHHost);
    ini.WriteInteger(section, "SSHPort", SSHOption.SSHPort);
    ini.WriteString(section, "SSHUserName", SSHOption.SSHUserName);
    ini.WriteBool(section, "SSHSavePassword", SSHOption.SSHSavePassword);
    // Here the encrypted tunnel password is written whenever one is set, whatever SSHSavePassword
    // says.
    ini.WriteBool(section, "SSHPasswordEncrypted", true);
    ini.WriteString(section, "SSHPassword",
                    SSHOption.SSHPassword.empty() ? std::string() : EncryptPassword(SSHOption.SSHPassword));
  }
}

void TDBLogonOption::ReadFrom(const TDacConnection& connection, const TSSHConnection& ssh) {
  // UseSSH follows whether the tunnel is open now: a tunnel with its host filled in but closed
  // reads back as not used.
  UseSSH = ssh.Connected();
  SSHOption.SSHHost = ssh.Host;
  SSHOption.SSHPort = ssh.Port;
  SSHOption.SSHUserName = ssh.UserName;
  SSHOption.SSHPassword = ssh.Password;
  ReadFromConnection(connection);
}

void TDBLogonOption::ApplyTo(TDacConnection& connection, TSSHConnection& ssh) {
  ssh.Host = SSHOption.SSHHost;
  ssh.Port = SSHOption.SSHPort;
  ssh.UserName = SSHOption.SSHUserName;
  ssh.Password = SSHOption.SSHPassword;
  ApplyToConnection(connection);
}

std::string TDBLogonOption::GetConnectionText(const TDacConnection& connection) const {
  return ConnectionTextOf(connection);
}

}  // namespace veltrastor
