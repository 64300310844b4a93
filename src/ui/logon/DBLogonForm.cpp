/*
 * Implements the logon form behaviour shared by every kind: binding to a borrowed logon, the
 * recent list, the status label and the buttons. It also runs connects and test opens as
 * TLogonWorkers jobs. Connect and TestOpen first read the form into the option and apply it to the
 * connection and tunnel. They then start a job that opens the logon, and a completion callback
 * brings the outcome back here. attempt_ identifies this form's current job, so results of stopped
 * or superseded jobs are dropped. Busy asks the worker registry whether any job of the logon runs,
 * and that gates the buttons, inputs and recent list. HelpPageUrl finds the help pages on disk.
 */
#include "ui/logon/DBLogonForm.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <map>

#include "app/Log.h"
#include "app/RttiUtil.h"
#include "dac/DacConnection.h"
#include "db/DBDictionary.h"
#include "db/DBLogon.h"
#include "db/DBLogonOption.h"
#include "db/DBObjectFactory.h"
#include "db/SSHConnection.h"
#include "platform/Errors.h"
#include "ui/QtText.h"
#include "ui/logon/GuiPrompt.h"
#include "ui/logon/LogonWorker.h"

namespace veltrastor::ui {

namespace {

// Resets the logon's prompt when the job ends, however it ends.
struct PromptScope {
  TDBLogon& logon;
  // The prompt belongs to the job's lambda, so clearing it in the destructor keeps the logon from
  // holding it after an exception leaves the job.
  PromptScope(TDBLogon& l, IPrompt* p) : logon(l) { logon.SetPrompt(p); }
  ~PromptScope() { logon.SetPrompt(nullptr); }
};

// Opens as the forms do; a failure behind the tunnel names the tunnel too, since the
// connection's own message names only the tunnel's local end.
void OpenLogon(TDBLogon& logon) {
  try {
    logon.OpenConnection();
  } catch (const std::exception& e) {
    const TSSHConnection& ssh = logon.GetSSHConnection();
    // A bare throw rethrows the original exception unchanged.
    if (!logon.GetLogonOption().UseSSH || !ssh.Connected()) throw;  // no tunnel, or the tunnel itself failed
    // Gives "<error> (through the SSH tunnel <tunnel>: <cause>)", or without ": <cause>" when the
    // tunnel reports no forward error.
    std::string msg = std::string(e.what()) + " (through the SSH tunnel " + ssh.Describe();
    const std::string cause = ssh.LastForwardError();
    if (!cause.empty()) msg += ": " + cause;
    throw Error(msg + ")");
  }
}

StringList SchemaNamesOf(TDacConnection& connection) {
  // Each call creates a fresh dictionary over the given connection and returns its schema names.
  auto dictionary = TDBObjectFactory::CreateDictionary(&connection);
  return dictionary->GetSchemaNames();
}

}  // namespace

TDBLogonForm::TDBLogonForm(QWidget* parent) : QWidget(parent) {
  recentLabel_ = new QLabel(tr("Recent &Databases"), this);
  recentLabel_->setObjectName("Label1");
  recentBox_ = new QComboBox(this);
  recentBox_->setObjectName("cbbRecentDatabases");
  recentBox_->setAccessibleName("Recent Databases");
  recentBox_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  recentBox_->setMinimumContentsLength(24);
  recentLabel_->setBuddy(recentBox_);
  connectButton_ = new QPushButton(tr("&Connect"), this);
  connectButton_->setObjectName("btnConnect");
  statusLabel_ = new QLabel(tr("Not Connected"), this);
  statusLabel_->setObjectName("lblConnect");
  statusLabel_->setAccessibleName("Connection status");
  statusLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  helpButton_ = new QPushButton(tr("&Help"), this);
  helpButton_->setObjectName("btnHelp");
  helpButton_->setAutoDefault(false);

  connect(connectButton_, &QPushButton::clicked, this, [this] { Connect(); });
  connect(helpButton_, &QPushButton::clicked, this, [this] { OpenHelp(); });
  // activated fires only on a user's choice, so programmatic refills never load an entry.
  connect(recentBox_, &QComboBox::activated, this, [this](int index) { RecentChosen(index); });
  // The idle signal carries the logon whose job ended. Comparing it with logon_ re-enables this
  // form even when the job was started by another or an earlier form.
  connect(&TLogonWorkers::Instance(), &TLogonWorkers::idle, this, [this](const void* logon) {
    if (logon == logon_) UpdateButtons();
  });
}

TDBLogonForm::~TDBLogonForm() {
  // Flags the running attempt so a question pending in its prompt returns the safe answer instead
  // of waiting for a form that is gone.
  if (attempt_) attempt_->abandoned = true;
}

// The tunnel and option are set before the connection because SetConnection calls
// ConnectionChanged, which reads the option to fill the recent list.
void TDBLogonForm::SetLogon(TDBLogon& logon, const std::string& role) {
  logon_ = &logon;
  role_ = role;
  SetSSHConnection(&logon.GetSSHConnection());
  SetLogonOption(&logon.GetLogonOption());
  SetConnection(&logon.GetConnection());
}

QString TDBLogonForm::ProviderName() const {
  // Prefers the connection's provider. Before one is set it falls back to the logon's kind, and
  // with neither it returns an empty string.
  if (connection_) return Q(connection_->ProviderName());
  return logon_ ? Q(ProviderNameOf(NormalizeDBKind(logon_->Kind()))) : QString();
}

void TDBLogonForm::SetConnection(TDacConnection* connection) {
  connection_ = connection;
  ConnectionChanged();
}

void TDBLogonForm::SetSSHConnection(TSSHConnection* ssh) { ssh_ = ssh; }

void TDBLogonForm::SetLogonOption(TDBLogonOption* option) { option_ = option; }

void TDBLogonForm::SetFormUseMode(TFormUseMode mode) {
  // These throw when a kind's layout lost one of these object names, before any state of the form
  // changes.
  FindRequiredComponent("lblConnect");
  FindRequiredComponent("btnConnect");
  FindRequiredComponent("btnHelp");
  mode_ = mode;
  texts_ = LogonFormTexts(mode);
  if (!texts_.FormCaption.empty()) setWindowTitle(Q(texts_.FormCaption));
  // The base width is measured once and cached, so each mode adds its extra to the same base. For
  // example, a base of 80 with an extra of 20 gives a minimum of 100.
  connectButton_->setMinimumWidth(0);
  if (texts_.ConnectWidthExtra) {
    if (!connectBaseWidth_) connectBaseWidth_ = connectButton_->sizeHint().width();
    connectButton_->setMinimumWidth(connectBaseWidth_ + texts_.ConnectWidthExtra);
  }
  connectButton_->setVisible(texts_.ShowConnectControls);
  helpButton_->setVisible(texts_.ShowConnectControls);
  statusLabel_->setVisible(texts_.ShowConnectControls);
  // Inside the two-database dialog "Ok" is the default button.
  connectButton_->setAutoDefault(mode != TFormUseMode::fumMultiLogon);
  connectButton_->setDefault(mode != TFormUseMode::fumMultiLogon);
  UpdateButtons();
  SetStatus(texts_.NotConnectedText, StatusTone::Neutral);
  ShowState();
}

void TDBLogonForm::ConnectionChanged() {
  if (!option_) return;
  FillRecentList();
  ShowState();
}

bool TDBLogonForm::FillRecentList() {
  std::vector<std::string> names;
  try {
    // A store that cannot be read is logged, and the list stays empty.
    names = option_->RecentNames();
  } catch (const std::exception& e) {
    TLog::Global().Error("Can not read the recent " + option_->GetDBType() + " connections: " + e.what());
  }
  // RecentSelection picks the entry to select from the names and this role's last server.
  const std::string selected = RecentSelection(names, option_->LastServer(role_));
  {
    // Blocks the combo's signals while it is cleared and refilled. findText yields -1 when the
    // selection is absent, which leaves nothing selected.
    QSignalBlocker block(recentBox_);
    recentBox_->clear();
    for (const auto& n : names) recentBox_->addItem(Q(n));
    recentBox_->setCurrentIndex(recentBox_->findText(Q(selected), Qt::MatchExactly));
  }
  // With nothing selected, neither the option nor the fields are touched.
  if (selected.empty()) return false;
  option_->LoadFromRegistry(selected);
  ShowOption(*option_);
  return true;
}

// Used after a successful connect to list and select the new entry. Read errors are ignored here,
// and nothing is loaded into the option.
void TDBLogonForm::RefreshRecentNames(const std::string& select) {
  QSignalBlocker block(recentBox_);
  recentBox_->clear();
  try {
    for (const auto& n : option_->RecentNames()) recentBox_->addItem(Q(n));
  } catch (const std::exception&) {
  }
  recentBox_->setCurrentIndex(recentBox_->findText(Q(select), Qt::MatchExactly));
}

void TDBLogonForm::RecentChosen(int index) {
  // The option is borrowed and may be in use by a running job, so choices are ignored while busy.
  if (index < 0 || !option_ || Busy()) return;
  option_->LoadFromRegistry(recentBox_->itemText(index).toStdString());
  ShowOption(*option_);
}

void TDBLogonForm::OpenConnection() {
  OpenLogon(*logon_);
  // Runs the kind's after-open step synchronously with a throwaway attempt whose results are
  // discarded.
  if (auto step = MakeAfterOpenStep()) {
    TLogonAttempt scratch;
    step(*logon_, scratch);
  }
}

// True for any job of this logon, including one that a form stopped waiting for.
bool TDBLogonForm::Busy() const { return logon_ && TLogonWorkers::Instance().Busy(*logon_); }

bool TDBLogonForm::IsConnected() const { return logon_ && !Busy() && logon_->IsConnected(); }

QWidget* TDBLogonForm::FindRequiredComponent(const QString& name) const {
  if (auto* w = findChild<QWidget*>(name)) return w;
  throw Error("Can not find '" + name.toStdString() + "' in '" + objectName().toStdString() + "'");
}

void TDBLogonForm::SetStatus(const std::string& text, StatusTone tone) {
  statusLabel_->setText(Q(text));
  // A neutral tone keeps the palette's window text colour. Good sets green (0, 128, 0), and Bad
  // sets red.
  QPalette pal = palette();  // the window text colour of the system palette
  if (tone == StatusTone::Good) pal.setColor(QPalette::WindowText, QColor(0, 128, 0));
  if (tone == StatusTone::Bad) pal.setColor(QPalette::WindowText, QColor(Qt::red));
  statusLabel_->setPalette(pal);
}

void TDBLogonForm::ShowState() {
  // While an attempt runs the status keeps "Connecting ...", and without a connection nothing is
  // shown.
  if (Connecting() || !connection_) return;
  // When disconnected with a failure recorded, the error status is left in place.
  if (!Busy() && connection_->Connected()) SetStatus(texts_.ConnectedText, StatusTone::Good);
  else if (lastError_.isEmpty()) SetStatus(texts_.NotConnectedText, StatusTone::Neutral);
}

void TDBLogonForm::UpdateButtons() {
  if (Connecting()) {
    connectButton_->setText(tr(kStopCaption));
    connectButton_->setEnabled(true);
  } else {
    // Only the caption "Connect" maps to "&Connect". Any other caption shows "&Test Connection".
    QString caption = Q(texts_.ConnectCaption.empty() ? "Connect" : texts_.ConnectCaption);
    connectButton_->setText(caption == "Connect" ? tr("&Connect") : tr("&Test Connection"));
    // An attempt that was stopped still owns the connection until it ends.
    connectButton_->setEnabled(!Busy());
  }
  // Stays null until a kind calls SetInputArea.
  if (inputs_) inputs_->setEnabled(!Busy());
  recentBox_->setEnabled(!Busy());
}

void TDBLogonForm::SetWorking(bool working) {
  if (working) QWidget::setCursor(Qt::BusyCursor);
  else unsetCursor();
  UpdateButtons();
}

void TDBLogonForm::ShowInputProblem(const QString& message, QWidget* field) {
  auto* box = new QMessageBox(QMessageBox::Warning, "Veltrastor", message, QMessageBox::Ok, window());
  box->setObjectName("msgLogonInput");
  box->setAttribute(Qt::WA_DeleteOnClose);
  // The QPointer covers a field deleted before the box closes. The focus is set now and again when
  // the box closes.
  QPointer<QWidget> target(field);
  connect(box, &QMessageBox::finished, this, [target] {
    if (target) target->setFocus(Qt::OtherFocusReason);
  });
  if (field) field->setFocus(Qt::OtherFocusReason);
  box->open();
}

void TDBLogonForm::ShowFailure(const QString& message) {
  auto* box = new QMessageBox(QMessageBox::Critical, "Veltrastor", message, QMessageBox::Ok, window());
  box->setObjectName("msgConnectError");
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

void TDBLogonForm::Connect() {
  // While this form's attempt runs, the same button stops waiting for it.
  if (Connecting()) {
    StopConnecting();
    return;
  }
  if (!logon_ || Busy()) return;
  // Validation runs before anything changes. A failure while reading or applying the option is
  // reported without starting a job.
  if (!ValidateInput()) return;
  lastError_.clear();
  SetStatus(kConnectingText, StatusTone::Neutral);
  BeforeConnect();
  try {
    ReadOption(*option_);
    option_->ApplyTo(*connection_, *ssh_);
  } catch (const std::exception& e) {
    lastError_ = Q(ConnectFailureMessage(e.what(), ConnectErrorHint()));
    SetStatus(kCannotConnectText, StatusTone::Bad);
    ShowFailure(lastError_);
    return;
  }
  auto attempt = std::make_shared<TLogonAttempt>();
  // The prompt watches the attempt's abandoned flag, so once the attempt is stopped its questions
  // return their safe answers.
  auto prompt = std::make_shared<TGuiPrompt>(window(), &attempt->abandoned);
  // The logon, role and step are copied so the job body never captures the form.
  TDBLogon* logon = logon_;
  const std::string role = role_;
  AfterOpenStep after = MakeAfterOpenStep();
  attempt_ = attempt;
  TLogonWorkers::Instance().Start(
      *logon, attempt, this,
      [logon, role, prompt, after](TLogonAttempt& a) {
        PromptScope scope(*logon, prompt.get());
        OpenLogon(*logon);
        if (after) after(*logon, a);
        // Even when opening raised nothing, the job fails unless the logon ends up connected.
        if (!logon->IsConnected()) throw Error("The connection to " + logon->GetConnection().Describe() + " did not open");
        a.database = logon->GetConnection().Database;
        // The recent list and the last server of this role; a store that cannot be written
        // does not undo the logon.
        try {
          logon->RememberConnection(role);
        } catch (const std::exception& e) {
          TLog::Global().Error("Can not remember the connection: " + std::string(e.what()));
        }
        a.ok = true;
      },
      [this](std::shared_ptr<TLogonAttempt> a) { AttemptEnded(a); });
  SetWorking(true);
}

void TDBLogonForm::AttemptEnded(const std::shared_ptr<TLogonAttempt>& attempt) {
  // An attempt other than attempt_ was stopped or superseded. Its end only refreshes the status
  // and emits nothing.
  const bool current = attempt == attempt_;
  if (current) attempt_.reset();
  SetWorking(false);
  if (!current || attempt->abandoned) {
    ShowState();
    return;
  }
  if (attempt->ok) {
    lastError_.clear();
    SetStatus(texts_.ConnectedText, StatusTone::Good);
    // Refills the list and selects this connection's entry, which RememberConnection has just
    // stored.
    RefreshRecentNames(option_->GetConnectionText(*connection_));
    AfterConnected(*attempt);
    emit connectFinished(true);
    // Only a single logon closes its window. A QDialog is accepted so the caller of exec sees
    // success.
    if (mode_ == TFormUseMode::fumSingleLogon) {
      if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->accept();
      else window()->close();
    }
    return;
  }
  lastError_ = Q(ConnectFailureMessage(attempt->error, ConnectErrorHint()));
  SetStatus(kCannotConnectText, StatusTone::Bad);
  ShowFailure(lastError_);
  emit connectFinished(false);
}

void TDBLogonForm::StopConnecting() {
  if (!attempt_) return;
  // The flag is set on the shared attempt so the job and its prompt see it. Resetting attempt_
  // makes Connecting false at once, while Busy stays true until the job ends, which keeps the
  // button disabled.
  attempt_->abandoned = true;
  attempt_.reset();
  SetWorking(false);
  SetStatus(texts_.NotConnectedText, StatusTone::Neutral);
}

void TDBLogonForm::TestOpen(std::function<void(bool ok, const std::vector<std::string>& names)> done) {
  if (!logon_ || Busy()) return;
  // A connection that is already open is listed as it is. Otherwise the form's values are applied
  // and the database is cleared, so the open does not need one.
  const bool live = connection_->Connected();
  if (!live) {
    if (!ValidateInput()) {
      done(false, {});
      return;
    }
    try {
      ReadOption(*option_);
      option_->ApplyTo(*connection_, *ssh_);
      connection_->Database.clear();
    } catch (const std::exception& e) {
      ShowFailure(Q(e.what()));
      done(false, {});
      return;
    }
  }
  auto attempt = std::make_shared<TLogonAttempt>();
  auto prompt = std::make_shared<TGuiPrompt>(window(), &attempt->abandoned);
  TDBLogon* logon = logon_;
  attempt_ = attempt;
  TLogonWorkers::Instance().Start(
      *logon, attempt, this,
      [logon, prompt, live](TLogonAttempt& a) {
        PromptScope scope(*logon, prompt.get());
        if (!live) OpenLogon(*logon);
        StringList names;
        try {
          names = SchemaNamesOf(logon->GetConnection());
        } catch (...) {
          // A connection opened here is closed whether listing fails or succeeds.
          if (!live) logon->Disconnect();
          throw;
        }
        // Listing leaves no connection behind that was not there before.
        if (!live) logon->Disconnect();
        a.names.assign(names.begin(), names.end());
        a.ok = true;
      },
      [this, done](std::shared_ptr<TLogonAttempt> a) {
        // The same check as AttemptEnded: a stopped or superseded job calls neither done nor a
        // message box.
        const bool current = a == attempt_;
        if (current) attempt_.reset();
        SetWorking(false);
        ShowState();
        if (!current || a->abandoned) return;
        if (!a->ok) ShowFailure(Q(a->error));
        done(a->ok, a->names);
      });
  SetWorking(true);
}

void TDBLogonForm::OpenHelp() {
  QDesktopServices::openUrl(HelpPageUrl(LogonHelpPage(ProviderName().toStdString())));
}

QUrl HelpPageUrl(const std::string& page) {
  // Installed beside the program as <prefix>/share/veltrastor/help; a build tree keeps the
  // pages in docs/help.
  const QString app = QCoreApplication::applicationDirPath();
  // The installed path is tried first, then a help folder beside the program. If neither exists,
  // the installed path is returned anyway; for example, /opt/v/bin with a.html gives
  // /opt/v/share/veltrastor/help/a.html.
  for (const QString& dir : {app + "/../share/veltrastor/help", app + "/help"}) {
    QFileInfo f(dir + "/" + Q(page));
    if (f.exists()) return QUrl::fromLocalFile(f.absoluteFilePath());
  }
  return QUrl::fromLocalFile(QDir::cleanPath(app + "/../share/veltrastor/help/" + Q(page)));
}

}  // namespace veltrastor::ui
