// The MySQL logon settings: user, server, database and port (text; 3306 when empty or not a
// number at connect time), their storage, the command-line names ("mysql_username" or
// "username", ...) and the step after an unattended logon, which reads the server's packet
// limit and never changes server globals. LOAD DATA LOCAL only when asked for (LocalInfile). A
// command line without a password takes it from the environment variable
// VELTRASTOR_MYSQL_PASSWORD. One thread.
#pragma once

#include "db/DBLogonOption.h"

namespace veltrastor {

class TMysqlDBLogonOption : public TDBLogonOption {
 public:
  std::string Username;
  std::string Server;
  std::string Database;
  std::string Port;
  // Whether this connection may send rows with LOAD DATA LOCAL (the loader write executor,
  // which the automatic choice takes where the server allows it too): key "LocalInfile" of
  // the logon section ("1"), parameter "mysql_local_infile" (or "local_infile"). Off by default.
  bool LocalInfile = false;

  // "Please enter Username.", "Please enter Password.", "Please enter Server (hostname or
  // ip).", "Please enter Port." in that order.
  bool Validate() override;
  void LoadFromRegistry(const std::string& name) override;
  // Raises Error when Port is not a whole number.
  void SaveToRegistry(const std::string& name) override;
  void LoadFromParams(const StringList& params) override;
  // For each setting: a blank, its first name, "=", the value between double quotes.
  std::string GetCmdLineParams() const override;
  void ReadFromConnection(const TDacConnection& connection) override;
  void ApplyToConnection(TDacConnection& connection) override;
  std::string GetDBType() const override { return "Mysql"; }
  void ReadFrom(const TDacConnection& connection, const TSSHConnection& ssh) override;
  // Reads @@max_allowed_packet and logs it (debug); failures are logged, never raised.
  void AfterConnect(TDacConnection& connection) override;
  // With UseSSH: "SSH " + Username + "@" + SSHHost + ":" + Port + ":" + Database.
  std::string GetConnectionText(const TDacConnection& connection) const override;

  // The packet limit read by the last AfterConnect (0 when unknown).
  int64_t MaxAllowedPacket() const { return maxAllowedPacket_; }

 protected:
  void ReadIniValues(const TMyIniFile& ini, const std::string& section) override;
  void WriteIniValues(TMyIniFile& ini, const std::string& section) override;

 private:
  int64_t maxAllowedPacket_ = 0;
};

inline constexpr const char* kMysqlPasswordEnv = "VELTRASTOR_MYSQL_PASSWORD";

}  // namespace veltrastor
