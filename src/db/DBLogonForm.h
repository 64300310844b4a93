// What the logon object needs of a kind's logon form (the desktop program implements it,
// registered as "U<Kind>LogonForm.T<Kind>LogonForm"). The form borrows the connection, the
// SSH tunnel and the logon option of its TDBLogon. Builds without the desktop program have
// no form: TDBLogon then works from stored settings only. Main thread only.
#pragma once

#include <string>

#include "app/RttiUtil.h"

namespace veltrastor {

class TDacConnection;
class TDBLogonOption;
class TSSHConnection;

enum class TFormUseMode { fumConfig, fumSingleLogon, fumMultiLogon, fumSwitchLogon };

class TDBLogonForm : public TObject {
 public:
  // Stores the connection, then ConnectionChanged.
  virtual void SetConnection(TDacConnection* connection) = 0;
  virtual void SetSSHConnection(TSSHConnection* ssh) = 0;
  virtual void SetLogonOption(TDBLogonOption* option) = 0;
  virtual void SetFormUseMode(TFormUseMode mode) = 0;
  virtual void ConnectionChanged() = 0;
  // The tunnel when UseSSH, then the connection (OpenFromForm in DBLogon.h does both).
  virtual void OpenConnection() = 0;
  virtual bool ValidateInput() = 0;
  virtual void BeforeConnect() {}
  virtual std::string ConnectErrorHint() const { return ""; }
  virtual void ShowOption(TDBLogonOption& option) = 0;
  virtual void ReadOption(TDBLogonOption& option) = 0;
};

}  // namespace veltrastor
