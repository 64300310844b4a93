// The logon object of one database kind: owns the connection (made for the kind's provider),
// the SSH tunnel, the kind's logon option and, in the desktop program, its logon form. It
// opens the connection from stored settings (a session-file section or command-line
// parameters) or checks that an open one still answers. Errors name the database and what
// failed. Main thread only (the tunnel forwards on its own thread).
#pragma once

#include <memory>
#include <string>

#include "platform/StringList.h"

namespace veltrastor {

class IPrompt;
class TDacConnection;
class TDacProvider;
class TDBLogonForm;
class TDBLogonOption;
class TSSHConnection;

class TDBLogon {
 public:
  // Builds the provider object, the connection, the tunnel, the form (when the kind has one
  // and `withForm`; a logon made on another thread than the display's has none) and the
  // option, then calls the option's ConnectionCreated.
  explicit TDBLogon(std::string kind, bool withForm = true);
  ~TDBLogon();
  TDBLogon(const TDBLogon&) = delete;
  TDBLogon& operator=(const TDBLogon&) = delete;

  const std::string& Kind() const { return kind_; }
  TDacConnection& GetConnection() const { return *connection_; }
  TSSHConnection& GetSSHConnection() const { return *ssh_; }
  TDBLogonOption& GetLogonOption() const { return *option_; }
  // Gives the form the connection and returns it; null without a form.
  TDBLogonForm* GetLogonForm();

  // Questions (host key) and notices (EnsureConnected) go here; TUnattendedPrompt unless set.
  void SetPrompt(IPrompt* prompt);

  // Settings from the section, tunnel when UseSSH, open, AfterConnect. Raises
  // "Can not via ini login database " + database + ". " (+ "At SSH connect: ") + message.
  bool LogonByIniFile(const std::string& fileName, const std::string& section);
  // Settings from name=value parameters, open (no tunnel), AfterConnect. Raises
  // "Can not via cmd login database " + database + ". " + message.
  bool LogonByParams(const StringList& params);
  // Closes the connection, then the tunnel.
  void Disconnect();
  bool IsConnected() const;
  // Alive by the kind's ping statement or the connection's state; reopens when not. A
  // failure is shown through the prompt. Returns the connected state afterwards.
  bool EnsureConnected();
  // Only for the "MySQL" provider; other kinds ignore it.
  void SetDatabase(const std::string& name);
  std::string GetConnectionText() const;

  // Opening as the forms do: the tunnel when UseSSH (DestPort := the connection's port,
  // DestHost := its server), the connection then goes to 127.0.0.1 on the tunnel's port.
  void OpenConnection();

  // After a successful logon from a form: saves the entry under its connection text and
  // records it as "Last" + role + "Server" (role "", "Source" or "Dest").
  void RememberConnection(const std::string& role);

 private:
  void OpenTunnel();

  std::string kind_;
  std::unique_ptr<TDacProvider> provider_;
  std::unique_ptr<TDacConnection> connection_;
  std::unique_ptr<TSSHConnection> ssh_;
  std::unique_ptr<TDBLogonForm> form_;
  std::unique_ptr<TDBLogonOption> option_;
  std::unique_ptr<IPrompt> ownPrompt_;
  IPrompt* prompt_ = nullptr;
};

}  // namespace veltrastor
