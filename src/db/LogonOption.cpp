/*
 * Holds the shared load and save of logon settings. Recent-connection entries go through the
 * settings store under key paths built from GetRegistryKey(), and session files go through ini
 * sections read and written by TMyIniFile. Each kind extends ReadIniValues and WriteIniValues and
 * calls these first, so the password fields are handled before the kind's own. Passwords are
 * stored enciphered with PasswordEncrypted written as true, and are deciphered on read only when
 * the stored flag is set. Before an ini save that holds a password, the file is created or set to
 * mode 0600, and then all values are written in one flush.
 */
#include "db/LogonOption.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "db/PasswordCipher.h"
#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"

namespace veltrastor {

// The store is borrowed, so one set through SetSettingsStore must outlive this object; without
// one, every read and write goes to the default store.
TSettingsStore& TLogonOption::Store() const { return store_ ? *store_ : TSettingsStore::Default(); }

std::string TLogonOption::EntryKey(const std::string& name) const {
  // A "\" inside the name would open a deeper key level, so it is written "//". For example,
  // "srv\inst" under key K becomes "K\srv//inst", and RecentNames turns it back.
  return GetRegistryKey() + "\\" + ReplaceAll(name, "\\", "//");
}

std::vector<std::string> TLogonOption::RecentNames() const {
  std::vector<std::string> names;
  TMyIniFile ini(Store().FileName());
  StringList sections;
  ini.ReadSections(sections);
  const std::string prefix = GetRegistryKey() + "\\";
  for (const auto& s : sections) {
    // Only sections that start with the list key plus "\" (case-insensitive) and are longer than
    // that prefix are entries, so the list key itself is skipped.
    if (s.size() <= prefix.size() || !StartsText(prefix, s)) continue;
    std::string name = s.substr(prefix.size());
    // A further "\" marks a deeper section, not an entry. "LastTime", in any case, is not a
    // connection.
    if (name.find('\\') != std::string::npos || SameText(name, "LastTime")) continue;
    // Both "//" and "_$slash$_" turn back into "\", so "srv//inst" is listed as "srv\inst".
    name = ReplaceAll(ReplaceAll(name, "//", "\\"), "_$slash$_", "\\");
    names.push_back(name);
  }
  return names;
}

std::string TLogonOption::LastServer(const std::string& role) const {
  // Role "" reads "LastServer", and role "Source" reads "LastSourceServer", both as values of the
  // list key itself.
  return Store().ReadValue(GetRegistryKey(), "Last" + role + "Server");
}

void TLogonOption::SetLastServer(const std::string& role, const std::string& name) {
  Store().WriteValue(GetRegistryKey(), "Last" + role + "Server", name);
}

std::string TLogonOption::ReadEntry(const std::string& name, const char* value) const {
  return Store().ReadValue(EntryKey(name), value);
}

void TLogonOption::WriteEntry(const std::string& name, const char* value, const std::string& text) {
  Store().WriteValue(EntryKey(name), value, text);
}

std::string TLogonOption::ReadPassword(const std::string& text, bool encrypted) {
  // An empty stored password stays empty even when flagged as encrypted, so DecryptPassword never
  // gets an empty string.
  if (encrypted && !text.empty()) return DecryptPassword(text);
  return text;
}

void TLogonOption::LoadFromRegistry(const std::string& name) {
  SavePassword = StrToBoolDef(ReadEntry(name, "Save Password"), false);
  PasswordEncrypted = StrToBoolDef(ReadEntry(name, "PasswordEncrypted"), false);
  Password = ReadPassword(ReadEntry(name, "Password"), PasswordEncrypted);
}

void TLogonOption::SaveToRegistry(const std::string& name) {
  WriteEntry(name, "Save Password", BoolToIni(SavePassword));
  // The flag is always written as true, because the next line stores only enciphered text or an
  // empty value.
  WriteEntry(name, "PasswordEncrypted", BoolToIni(true));
  // The password is kept only when SavePassword is on and it is not empty. Otherwise an empty
  // value overwrites any earlier one.
  WriteEntry(name, "Password", SavePassword && !Password.empty() ? EncryptPassword(Password) : std::string());
}

void TLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(AbsoluteIniName(fileName));
  ReadIniValues(ini, section);
}

void TLogonOption::ReadIniValues(const TMyIniFile& ini, const std::string& section) {
  SavePassword = ini.ReadBool(section, "SavePassword", false);
  PasswordEncrypted = ini.ReadBool(section, "PasswordEncrypted", false);
  Password = ReadPassword(ini.ReadString(section, "Password", ""), PasswordEncrypted);
}

void TLogonOption::SaveToIni(const std::string& fileName, const std::string& section) {
  const std::string file = AbsoluteIniName(fileName);
  // The file gets mode 0600 before the ini object opens it, so the password lands in a file that
  // is already private.
  if (HoldsPassword()) RestrictToOwner(file);
  TMyIniFile ini(file);
  // Auto-flush is off, so all values of the section reach the file together in the single
  // UpdateFile call.
  ini.SetAutoFlush(false);
  WriteIniValues(ini, section);
  ini.UpdateFile();
}

void TLogonOption::WriteIniValues(TMyIniFile& ini, const std::string& section) {
  ini.WriteBool(section, "SavePassword", SavePassword);
  ini.WriteBool(section, "PasswordEncrypted", true);
  // Unlike SaveToRegistry, this ignores SavePassword: any non-empty password is written
  // enciphered.
  ini.WriteString(section, "Password", Password.empty() ? std::string() : EncryptPassword(Password));
}

std::string AbsoluteIniName(const std::string& fileName) {
  // An empty name is rejected instead of being resolved to the working folder.
  if (fileName.empty()) throw Error("No ini file name given for the logon settings");
  std::error_code ec;
  auto abs = std::filesystem::absolute(fileName, ec);
  // When absolute() fails, the name is used as given. Otherwise it is normalised: "a/../b.ini" run
  // from /home/u gives "/home/u/b.ini".
  return ec ? fileName : abs.lexically_normal().string();
}

void RestrictToOwner(const std::string& fileName) {
  // O_CREAT with mode 0600 creates a missing file empty. Without O_TRUNC, an existing file keeps
  // its contents.
  int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw IoError("Cannot open \"" + fileName + "\" to write logon settings");
  // The mode given to open applies only on creation, so fchmod also tightens a file that already
  // existed with wider permissions.
  if (::fchmod(fd, 0600) != 0) {
    ::close(fd);
    throw IoError("Cannot make \"" + fileName + "\" private to its owner");
  }
  ::close(fd);
}

}  // namespace veltrastor
