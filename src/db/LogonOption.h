// Connection settings as data, common to every database kind: the password (plain while in
// memory, enciphered where stored), whether it is kept, and the validation message. Stored
// as recent-connection entries in the settings store (one key path per entry under
// GetRegistryKey()) and in ini sections of session files ("SourceDB", "TargetDB"); a session
// file that receives a password is made readable by its owner only (mode 0600).
// Plain objects; one thread.
#pragma once

#include <string>
#include <vector>

#include "app/RttiUtil.h"
#include "platform/StringList.h"

namespace veltrastor {

class TMyIniFile;
class TSettingsStore;

class TLogonOption : public TObject {
 public:
  std::string Password;
  bool SavePassword = false;
  bool PasswordEncrypted = false;
  std::string ErrorMessage;

  virtual std::string GetRegistryKey() const = 0;
  virtual bool Validate() = 0;
  // The recent-connection entry `name` (a connection text).
  virtual void LoadFromRegistry(const std::string& name);
  virtual void SaveToRegistry(const std::string& name);
  // Reads or writes the settings in a section of an ini file (the name is made absolute).
  virtual void LoadFromIni(const std::string& fileName, const std::string& section);
  virtual void SaveToIni(const std::string& fileName, const std::string& section);
  virtual std::string GetDBTypeName() const = 0;
  // name=value command-line parameters.
  virtual void LoadFromParams(const StringList& params) = 0;
  virtual std::string GetCmdLineParams() const = 0;
  virtual std::string GetDescription() const { return ""; }

  // The store of recent connections; TSettingsStore::Default() unless set (borrowed).
  void SetSettingsStore(TSettingsStore* store) { store_ = store; }
  TSettingsStore& Store() const;
  // Names of the recent connections in store order ("LastTime" is none).
  std::vector<std::string> RecentNames() const;
  // The key path of entry `name`: GetRegistryKey() + "\" + name with "\" written "//".
  std::string EntryKey(const std::string& name) const;
  // "Last" + role + "Server" of the list key (role "", "Source" or "Dest").
  std::string LastServer(const std::string& role) const;
  void SetLastServer(const std::string& role, const std::string& name);

 protected:
  // Helpers for the kinds' load and save.
  std::string ReadEntry(const std::string& name, const char* value) const;
  void WriteEntry(const std::string& name, const char* value, const std::string& text);
  // Whether saving would write a password (then the file is made private first).
  virtual bool HoldsPassword() const { return !Password.empty(); }
  // The values of an ini section; kinds add theirs after calling the inherited ones.
  virtual void ReadIniValues(const TMyIniFile& ini, const std::string& section);
  virtual void WriteIniValues(TMyIniFile& ini, const std::string& section);
  // Deciphers when `encrypted` and not empty, else the text as it stands.
  static std::string ReadPassword(const std::string& text, bool encrypted);

 private:
  TSettingsStore* store_ = nullptr;
};

// Opens an ini file for a logon section after making the name absolute.
std::string AbsoluteIniName(const std::string& fileName);
// Makes `fileName` readable and writable by its owner only, creating it empty when missing,
// so that a password written into it next is never readable by others.
void RestrictToOwner(const std::string& fileName);

}  // namespace veltrastor
