// The behaviour every kind's logon form shares: the recent-databases list, the connect button
// with its status label, the help button and the use modes (configuration, single logon,
// one of several logons on the tabs of the logon dialog, switching). Connecting runs as a
// job of TLogonWorkers: while it runs the status reads "Connecting ...", the inputs rest, the
// connect button becomes "Stop", and the outcome or the failure's message comes back to this
// form. The form borrows its logon object (connection, tunnel, option), which outlives it,
// and touches them only while no job of that logon runs. GUI thread only.
#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/DBLogonForm.h"
#include "db/LogonFormRules.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace veltrastor {
class TDBLogon;
}

namespace veltrastor::ui {

struct TLogonAttempt;

class TDBLogonForm : public QWidget, public veltrastor::TDBLogonForm {
  Q_OBJECT
 public:
  explicit TDBLogonForm(QWidget* parent = nullptr);
  ~TDBLogonForm() override;

  // Binds the form to `logon` in `role` ("", "Source" or "Dest", see LogonRole): the tunnel,
  // the option, then the connection (which fills the recent list).
  void SetLogon(TDBLogon& logon, const std::string& role);
  TDBLogon* Logon() const { return logon_; }
  const std::string& Role() const { return role_; }
  // The connection's provider name ("MySQL", "DBF").
  QString ProviderName() const;

  // The logon form's operations.
  void SetConnection(TDacConnection* connection) override;
  void SetSSHConnection(TSSHConnection* ssh) override;
  void SetLogonOption(TDBLogonOption* option) override;
  void SetFormUseMode(TFormUseMode mode) override;
  TFormUseMode FormUseMode() const { return mode_; }
  // Fills the recent list and shows the selected entry (kinds call it first).
  void ConnectionChanged() override;
  // Opens the tunnel when UseSSH, then the connection, then the kind's step after opening.
  // Blocks: the form itself only calls it inside a job.
  void OpenConnection() override;

  // The connect button: validates, then connects in a job; while one runs, stops waiting
  // for it.
  void Connect();
  // Stops waiting for the running attempt: the window is usable at once, the late result is
  // ignored and whatever it opened is closed when it ends.
  void StopConnecting();
  // Opens the connection without a database in a job (for listing databases) and calls
  // `done` with the outcome and the database names; a failure is shown in a message box.
  void TestOpen(std::function<void(bool ok, const std::vector<std::string>& names)> done);
  // The status label by the connection's state.
  void ShowState();
  // The component of that objectName; raises "Can not find '" + name + "' in '" + form + "'".
  QWidget* FindRequiredComponent(const QString& name) const;

  // An attempt of this form runs.
  bool Connecting() const { return attempt_ != nullptr; }
  // A job of the logon runs (this form's, or one this or an earlier form stopped waiting for).
  bool Busy() const;
  // Connected, and no job is changing that.
  bool IsConnected() const;
  // The message of the last failed attempt ("" after a success).
  QString LastError() const { return lastError_; }

 signals:
  // An attempt ended (not after StopConnecting).
  void connectFinished(bool connected);

 protected:
  // The kind's step after the connection opened, run inside the job (MySQL picks a
  // database); must not touch the form.
  using AfterOpenStep = std::function<void(TDBLogon& logon, TLogonAttempt& attempt)>;
  virtual AfterOpenStep MakeAfterOpenStep() const { return {}; }
  // Back on the GUI thread after a successful connect.
  virtual void AfterConnected(const TLogonAttempt&) {}
  // Shows a check's message in a message box, then puts the focus on `field`.
  void ShowInputProblem(const QString& message, QWidget* field);
  // Shows a failure in an error message box.
  void ShowFailure(const QString& message);
  // The controls disabled while a job runs (the kind's inputs).
  void SetInputArea(QWidget* area) { inputs_ = area; }
  // Fills the recent list; true when it has entries (the selected one is then loaded into the
  // option and shown).
  bool FillRecentList();
  void OpenHelp();

  TDBLogonOption& Option() const { return *option_; }
  TDacConnection& Connection() const { return *connection_; }

  // Made by the base; each kind places them in its layout.
  QComboBox* recentBox_;
  QLabel* recentLabel_;
  QPushButton* connectButton_;
  QLabel* statusLabel_;
  QPushButton* helpButton_;

 private:
  enum class StatusTone { Neutral, Good, Bad };
  void SetStatus(const std::string& text, StatusTone tone);
  void UpdateButtons();
  void SetWorking(bool working);
  void RecentChosen(int index);
  void AttemptEnded(const std::shared_ptr<TLogonAttempt>& attempt);
  void RefreshRecentNames(const std::string& select);

  TDBLogon* logon_ = nullptr;
  TDacConnection* connection_ = nullptr;
  TSSHConnection* ssh_ = nullptr;
  TDBLogonOption* option_ = nullptr;
  std::string role_;
  TFormUseMode mode_ = TFormUseMode::fumSingleLogon;
  TLogonFormTexts texts_;
  int connectBaseWidth_ = 0;
  std::shared_ptr<TLogonAttempt> attempt_;
  QWidget* inputs_ = nullptr;
  QString lastError_;
};

// The logon form of a kind, by its qualified class name (QualifiedClassName(kind,
// "LogonForm"): "UMysqlLogonForm.TMysqlLogonForm", "UDBFLogonForm.TDBFLogonForm"); null for
// a kind without one.
std::unique_ptr<TDBLogonForm> CreateLogonForm(const std::string& kind, QWidget* parent = nullptr);

// Shows the logon form of `logon`'s kind in a dialog of its own, modally, in `mode`
// (fumSingleLogon closes it after a successful connect); true when connected afterwards.
bool ShowLogonForm(QWidget* parent, TDBLogon& logon, const std::string& role, TFormUseMode mode);

// The help page `page` ("logon/mysql_logon.html") of the HTML help installed with the program.
QUrl HelpPageUrl(const std::string& page);

}  // namespace veltrastor::ui
