// The SSH tunnel of a logon: an SSH client (libssh) with password logon and a local port
// forward. Connect logs on to the SSH server, checks its host key against a known_hosts file
// in the "Veltrastor" application data folder (an unknown key is put to the user through the
// prompt; a refused or changed key ends the connect with an error), finds a free local port
// (LocalPort and the 19 after it), listens on 127.0.0.1 there and forwards every accepted
// connection through the SSH server to DestHost:DestPort (DestHost as the SSH server
// resolves it; empty means the SSH host). Connect also opens one forward at once, so that a
// server that refuses forwarding fails here with a clear message.
// The forwarding runs on a thread of its own, which alone touches the SSH session after
// Connect; the object itself is used from one thread.
#pragma once

#include <memory>
#include <string>

namespace veltrastor {

class IPrompt;

class TSSHConnection {
 public:
  TSSHConnection();
  ~TSSHConnection();
  TSSHConnection(const TSSHConnection&) = delete;
  TSSHConnection& operator=(const TSSHConnection&) = delete;

  std::string Host;
  int Port = 22;
  std::string UserName;
  std::string AuthenticationKind = "Password";
  std::string Password;
  int LocalPort = 4217;
  int DestPort = 0;
  std::string DestHost;
  // Optional: a private key file tried when there is no password or the password is refused.
  std::string PrivateKeyFile;
  // Empty: AppDataFolder("Veltrastor") + "known_hosts".
  std::string KnownHostsFile;
  int TimeoutSeconds = 15;

  // The prompt for the host-key question (borrowed); without one the key is refused.
  void SetPrompt(IPrompt* prompt) { prompt_ = prompt; }

  // Raises Error naming the SSH server and the step that failed.
  void Connect();
  // Closes the forwards, the listener and the session.
  void Disconnect();
  bool Connected() const;
  // The last failure of the forwarding thread ("" when none).
  std::string LastForwardError() const;
  std::string Describe() const;  // "host:port"

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  IPrompt* prompt_ = nullptr;
};

// Whether a TCP socket of this machine listens on `port` (the system's socket table).
bool IsLocalPortListening(int port);

}  // namespace veltrastor
