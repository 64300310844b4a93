// The connection settings shared by every database kind (TDBLogonOption): Unicode flag, SSH
// tunnel use and the tunnel's settings (TSSHConnectionOption), with their storage in the
// recent-connection store and in session-file sections, and the slots each kind fills:
// copying settings into and out of a connection, the kind name, the step after connecting
// and the connection text. One thread.
#pragma once

#include <string>

#include "db/LogonOption.h"

namespace veltrastor {

class TDacConnection;
class TSSHConnection;

struct TSSHConnectionOption {
  std::string SSHHost;
  int SSHPort = 22;
  std::string SSHUserName;
  bool SSHSavePassword = false;
  std::string SSHPassword;
  bool SSHPasswordEncrypted = false;
};

class TDBLogonOption : public TLogonOption {
 public:
  std::string UseUnicode = "True";  // "True" or "False" (a command line may give other texts)
  bool UseSSH = false;
  TSSHConnectionOption SSHOption;

  // "Software\Quillane\" + K + "List", K = GetDBType() with "PostgreSQL" written "Postgres"
  // and "SQL Server" written "SqlServer".
  std::string GetRegistryKey() const override;
  std::string GetDBTypeName() const override { return GetDBType(); }
  // "DBType: %s, UseSSH: %s, UseUnicode: %s" (UseSSH as "-1"/"0").
  std::string GetDescription() const override;
  void LoadFromRegistry(const std::string& name) override;
  void SaveToRegistry(const std::string& name) override;

  virtual void ReadFromConnection(const TDacConnection& connection) = 0;
  virtual void ApplyToConnection(TDacConnection& connection) = 0;
  virtual std::string GetDBType() const = 0;
  // UseSSH and the SSH settings from the tunnel, then ReadFromConnection.
  virtual void ReadFrom(const TDacConnection& connection, const TSSHConnection& ssh);
  // The SSH settings into the tunnel, then ApplyToConnection.
  virtual void ApplyTo(TDacConnection& connection, TSSHConnection& ssh);
  virtual void ConnectionCreated(TDacConnection&) {}
  virtual void AfterConnect(TDacConnection&) {}
  virtual std::string GetConnectionText(const TDacConnection& connection) const;

 protected:
  bool HoldsPassword() const override;
  void ReadIniValues(const TMyIniFile& ini, const std::string& section) override;
  void WriteIniValues(TMyIniFile& ini, const std::string& section) override;
};

}  // namespace veltrastor
