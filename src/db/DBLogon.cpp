/*
 * Owns the parts of one logon: provider, connection, SSH tunnel, logon option and an optional
 * form, all made for the kind in the constructor. Settings come through the option, from an ini
 * section or from parameters, and are applied to the connection and tunnel before the connection
 * opens. When UseSSH is set, the tunnel opens first and the connection is pointed at its local
 * end. EnsureConnected checks the connection with the helper's ping statement, reopens it when
 * needed, and reports failures through the prompt rather than raising them.
 */
#include "db/DBLogon.h"

#include "app/Log.h"
#include "app/UnattendedPrompt.h"
#include "dac/DacConnection.h"
#include "db/DBHelper.h"
#include "db/DBLogonForm.h"
#include "db/DBLogonOption.h"
#include "db/DBObjectFactory.h"
#include "db/SSHConnection.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {

TDBLogon::TDBLogon(std::string kind, bool withForm) : kind_(std::move(kind)) {
  provider_ = TRttiUtil::CreateAs<TDacProvider>(DacProviderClassName(kind_), "TDacProvider");
  connection_ = TDBObjectFactory::CreateConnection(kind_);
  ssh_ = std::make_unique<TSSHConnection>();
  ownPrompt_ = std::make_unique<TUnattendedPrompt>();
  // Until SetPrompt gives another prompt, the owned unattended prompt serves the tunnel.
  prompt_ = ownPrompt_.get();
  ssh_->SetPrompt(prompt_);
  if (withForm) form_ = TDBObjectFactory::CreateLogonForm(kind_);
  if (form_) form_->SetSSHConnection(ssh_.get());
  option_ = TDBObjectFactory::CreateLogonOption(kind_);
  if (form_) form_->SetLogonOption(option_.get());
  option_->ConnectionCreated(*connection_);
}

TDBLogon::~TDBLogon() {
  // Form and option are released first; the tunnel and connection are closed before their objects
  // are freed.
  form_.reset();
  option_.reset();
  if (ssh_) ssh_->Disconnect();
  if (connection_) connection_->Close();
  ssh_.reset();
  connection_.reset();
  provider_.reset();
}

void TDBLogon::SetPrompt(IPrompt* prompt) {
  // A null prompt falls back to the owned one, so prompt_ is never null.
  prompt_ = prompt ? prompt : ownPrompt_.get();
  ssh_->SetPrompt(prompt_);
}

TDBLogonForm* TDBLogon::GetLogonForm() {
  if (form_) form_->SetConnection(connection_.get());
  return form_.get();
}

void TDBLogon::OpenTunnel() {
  ssh_->DestPort = connection_->Port;
  ssh_->DestHost = connection_->Server;
  ssh_->Connect();
  // From here on, Server and Port name the tunnel's local end; the real destination is held only
  // in ssh_.
  connection_->Server = "127.0.0.1";
  connection_->Port = ssh_->LocalPort;
}

void TDBLogon::OpenConnection() {
  if (option_->UseSSH) OpenTunnel();
  connection_->Open();
}

namespace {
std::string WithTunnelCause(const std::string& message, const TSSHConnection& ssh, bool useSSH) {
  if (!useSSH) return message;
  std::string cause = ssh.LastForwardError();
  return cause.empty() ? message : message + " (" + cause + ")";
}
}  // namespace

bool TDBLogon::LogonByIniFile(const std::string& fileName, const std::string& section) {
  try {
    option_->LoadFromIni(fileName, section);
  } catch (const std::exception& e) {
    // A failure to read the settings is raised again, naming the section and the file.
    throw Error("Can not read the logon settings of section [" + section + "] in " + fileName + ": " + e.what());
  }
  option_->ApplyTo(*connection_, *ssh_);
  if (option_->UseSSH) {
    try {
      OpenTunnel();
    } catch (const std::exception& e) {
      throw Error("Can not via ini login database " + connection_->Database + ". At SSH connect: " + e.what());
    }
  }
  try {
    connection_->Open();
  } catch (const std::exception& e) {
    throw Error("Can not via ini login database " + connection_->Database + ". " +
                WithTunnelCause(e.what(), *ssh_, option_->UseSSH));
  }
  // Reached only after a successful open, because every failure above raises first.
  option_->AfterConnect(*connection_);
  return connection_->Connected();
}

bool TDBLogon::LogonByParams(const StringList& params) {
  option_->LoadFromParams(params);
  option_->ApplyTo(*connection_, *ssh_);
  try {
    connection_->Open();
  } catch (const std::exception& e) {
    throw Error("Can not via cmd login database " + connection_->Database + ". " + e.what());
  }
  option_->AfterConnect(*connection_);
  return connection_->Connected();
}

void TDBLogon::Disconnect() {
  connection_->Close();
  ssh_->Disconnect();
}

bool TDBLogon::IsConnected() const { return connection_->Connected(); }

bool TDBLogon::EnsureConnected() {
  auto helper = TDBObjectFactory::CreateDBHelper(kind_, connection_.get());
  const std::string ping = helper->PingSql();
  bool alive = false;
  if (connection_->Connected()) {
    // Without a ping statement, a connection that reports itself open is taken as alive.
    if (ping.empty()) {
      alive = true;
    } else {
      try {
        auto q = connection_->NewQuery();
        q->SetParamCheck(false);
        q->SetSQL(ping);
        q->Open();
        q->Close();
        alive = true;
      } catch (const std::exception& e) {
        TLog::Global().Debug("EnsureConnected: " + std::string(e.what()));
      }
    }
  }
  if (!alive) {
    try {
      // The tunnel is rebuilt only when SSH is in use, the tunnel is down and a host is known.
      if (option_->UseSSH && !ssh_->Connected() && !ssh_->Host.empty()) {
        // The connection points at the tunnel's local end: bring the tunnel back first.
        ssh_->Connect();
        connection_->Server = "127.0.0.1";
        connection_->Port = ssh_->LocalPort;
      }
      connection_->Open();
    } catch (const std::exception& e) {
      // A failed reopen is shown through the prompt and not raised; the result then reports
      // whatever state the connection is in.
      prompt_->Inform(PromptKind::Error, "Veltrastor", e.what());
    }
  }
  return connection_->Connected();
}

void TDBLogon::SetDatabase(const std::string& name) {
  // Only a provider named exactly "MySQL" switches the database; for any other provider the call
  // does nothing.
  if (connection_->ProviderName() == "MySQL") connection_->ChangeDatabase(name);
}

std::string TDBLogon::GetConnectionText() const { return option_->GetConnectionText(*connection_); }

void TDBLogon::RememberConnection(const std::string& role) {
  const std::string name = option_->GetConnectionText(*connection_);
  option_->SaveToRegistry(name);
  option_->SetLastServer(role, name);
  TLog::Global().Debug(option_->GetDescription());
}

}  // namespace veltrastor
