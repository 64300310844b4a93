/*
 * Implements the MySQL logon form on top of TDBLogonForm, with a MySQL tab and an SSH tab set into
 * an input area alongside the base form's recent list and connect row. ShowOption copies a
 * TMysqlDBLogonOption into the widgets, and ReadOption copies the widgets back with text trimmed.
 * ValidateInput checks only the SSH fields. After the connection opens, the step from
 * MakeAfterOpenStep picks a database when none was named, and AfterConnected shows it. The
 * database list is filled lazily: dropping it down starts a test open that lists the server's
 * databases and then shows the list itself.
 */
#include "ui/logon/MysqlLogonForm.h"

#include <QCheckBox>
#include <QPointer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <charconv>

#include "dac/DacConnection.h"
#include "db/DBDictionary.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlDBLogonOption.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "ui/logon/LogonWorker.h"

namespace veltrastor::ui {

namespace {

// S trims, so stray spaces around typed values never reach the option.
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return Trim(s.toStdString()); }

// Throws CastError when the option belongs to another kind, so ShowOption and ReadOption never
// write into a wrong type.
TMysqlDBLogonOption& AsMysql(TDBLogonOption& option) {
  auto* m = dynamic_cast<TMysqlDBLogonOption*>(&option);
  if (!m) throw CastError("Cast Error: TDBLogonOption to TMysqlDBLogonOption, Real type: " + option.ClassName());
  return *m;
}

// The whole trimmed text must parse as an integer from 0 to 65535. For example, "3306" gives 3306,
// while "33o6" stops at 'o' and gives the fallback. "70000" is out of range and "" fails to parse,
// so both give the fallback too.
int PortNumber(const std::string& text, int fallback) {
  const std::string t = Trim(text);
  int v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size() || v < 0 || v > 65535) return fallback;
  return v;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& accessible) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setAccessibleName(accessible);
  return e;
}

QSpinBox* PortSpin(QWidget* parent, const char* name, const QString& accessible, int value) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setAccessibleName(accessible);
  s->setRange(0, 65535);
  s->setValue(value);
  return s;
}

}  // namespace

// When BeforeDropDown is set and answers false, the popup is suppressed; ShowListNow bypasses this
// check.
void TDropDownComboBox::showPopup() {
  if (!BeforeDropDown || BeforeDropDown()) QComboBox::showPopup();
}

TMysqlLogonForm::TMysqlLogonForm(QWidget* parent) : TDBLogonForm(parent) {
  setObjectName("MysqlLogonForm");
  setWindowTitle("Logon - Veltrastor");

  // The input area holds the recent row and the tabs and is handed to SetInputArea; the recent,
  // connect, status and help widgets come from the base form.
  auto* inputs = new QWidget(this);
  tabs_ = new QTabWidget(inputs);
  tabs_->setObjectName("pgcLogon");

  auto* mysqlPage = new QWidget(tabs_);
  mysqlPage->setObjectName("tshMySQL");
  server_ = Edit(mysqlPage, "edtServer", "MySQL Host Address");
  port_ = PortSpin(mysqlPage, "spnPort", "Port", 3306);
  user_ = Edit(mysqlPage, "edtUsername", "Username");
  password_ = Edit(mysqlPage, "edtPassword", "Password");
  password_->setEchoMode(QLineEdit::Password);
  savePassword_ = new QCheckBox(tr("&Save Password"), mysqlPage);
  savePassword_->setObjectName("chkSavePassword");
  // Editable with NoInsert, so a typed name stays edit text and the item list holds only names the
  // server reported.
  database_ = new TDropDownComboBox(mysqlPage);
  database_->setObjectName("cbbDatabase");
  database_->setAccessibleName("Database");
  database_->setEditable(true);
  database_->setInsertPolicy(QComboBox::NoInsert);
  database_->BeforeDropDown = [this] { return BeforeDatabaseDropDown(); };
  useUnicode_ = new QCheckBox(tr("Use &Unicode"), mysqlPage);
  useUnicode_->setObjectName("chkUseUnicode");
  useUnicode_->setChecked(true);
  auto* mysqlForm = new QFormLayout(mysqlPage);
  mysqlForm->addRow(tr("MySQL &Host Address"), server_);
  mysqlForm->addRow(tr("&Port"), port_);
  mysqlForm->addRow(tr("&Username"), user_);
  mysqlForm->addRow(tr("Pass&word"), password_);
  mysqlForm->addRow(QString(), savePassword_);
  mysqlForm->addRow(tr("D&atabase"), database_);
  mysqlForm->addRow(QString(), useUnicode_);
  tabs_->addTab(mysqlPage, tr("MySQL"));

  auto* sshPage = new QWidget(tabs_);
  sshPage->setObjectName("tshSSH");
  useSsh_ = new QCheckBox(tr("Use SSH &Tunneling"), sshPage);
  useSsh_->setObjectName("chkUseSSH");
  sshHost_ = Edit(sshPage, "edtSSHHost", "SSH Host Address");
  sshPort_ = PortSpin(sshPage, "spnSSHPort", "SSH Port", 22);
  sshUser_ = Edit(sshPage, "edtSSHUserName", "SSH User name");
  sshPassword_ = Edit(sshPage, "edtSSHPassword", "SSH Password");
  sshPassword_->setEchoMode(QLineEdit::Password);
  sshSavePassword_ = new QCheckBox(tr("Sa&ve Password"), sshPage);
  sshSavePassword_->setObjectName("chkSSHSavePassword");
  auto* sshForm = new QFormLayout(sshPage);
  sshForm->addRow(QString(), useSsh_);
  sshForm->addRow(tr("SSH Host &Address"), sshHost_);
  sshForm->addRow(tr("SSH P&ort"), sshPort_);
  sshForm->addRow(tr("User &name"), sshUser_);
  sshForm->addRow(tr("Passwo&rd"), sshPassword_);
  sshForm->addRow(QString(), sshSavePassword_);
  tabs_->addTab(sshPage, tr("SSH"));
  // The same update also runs at the end of the constructor and after ShowOption, because
  // setChecked with an unchanged value emits no toggled signal.
  connect(useSsh_, &QCheckBox::toggled, this, [this] { UpdateSshEnabled(); });

  auto* recentRow = new QHBoxLayout();
  recentRow->addWidget(recentLabel_);
  recentRow->addWidget(recentBox_, 1);
  auto* inputLayout = new QVBoxLayout(inputs);
  inputLayout->setContentsMargins(0, 0, 0, 0);
  inputLayout->addLayout(recentRow);
  inputLayout->addWidget(tabs_, 1);
  SetInputArea(inputs);

  auto* connectRow = new QHBoxLayout();
  connectRow->addWidget(connectButton_);
  connectRow->addWidget(statusLabel_, 1);
  connectRow->addWidget(helpButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(inputs, 1);
  layout->addLayout(connectRow);

  // Tab order is chained separately within each page, starting at the recent box.
  setTabOrder(recentBox_, tabs_);
  setTabOrder(server_, port_);
  setTabOrder(port_, user_);
  setTabOrder(user_, password_);
  setTabOrder(password_, savePassword_);
  setTabOrder(savePassword_, database_);
  setTabOrder(database_, useUnicode_);
  setTabOrder(useSsh_, sshHost_);
  setTabOrder(sshHost_, sshPort_);
  setTabOrder(sshPort_, sshUser_);
  setTabOrder(sshUser_, sshPassword_);
  setTabOrder(sshPassword_, sshSavePassword_);
  UpdateSshEnabled();
}

void TMysqlLogonForm::UpdateSshEnabled() {
  const bool on = useSsh_->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(sshHost_), static_cast<QWidget*>(sshPort_),
                     static_cast<QWidget*>(sshUser_), static_cast<QWidget*>(sshPassword_),
                     static_cast<QWidget*>(sshSavePassword_)})
    w->setEnabled(on);
}

void TMysqlLogonForm::ConnectionChanged() {
  // Any change of connection invalidates the database list, so the next drop-down lists the
  // databases again.
  databasesFilled_ = false;
  if (!Logon()) return;
  // Defaults are shown only when FillRecentList reports nothing to show.
  if (!FillRecentList()) ShowDefaults();
  ShowState();
}

void TMysqlLogonForm::ShowDefaults() {
  user_->setText("root");
  password_->clear();
  server_->setText("localhost");
  database_->setEditText(QString());
  port_->setValue(3306);
  useUnicode_->setChecked(true);
}

bool TMysqlLogonForm::ValidateInput() {
  TFieldProblem p = CheckMysqlSshFields(useSsh_->isChecked(), sshHost_->text().toStdString(),
                                        sshUser_->text().toStdString(), sshPassword_->text().toStdString());
  if (p.Ok()) return true;
  // Index 1 is the SSH tab, the second one added, so the problem field is visible; p.Field is
  // looked up as a child's object name.
  tabs_->setCurrentIndex(1);
  ShowInputProblem(Q(p.Message), findChild<QWidget*>(Q(p.Field)));
  return false;
}

void TMysqlLogonForm::ShowOption(TDBLogonOption& option) {
  auto& o = AsMysql(option);
  server_->setText(Q(o.Server));
  // The MySQL port is stored as text and falls back to 3306 when unreadable. The SSH port is an
  // integer, sent through text only for the range check, so 70000 shows as 22.
  port_->setValue(PortNumber(o.Port, 3306));
  user_->setText(Q(o.Username));
  password_->setText(Q(o.Password));
  savePassword_->setChecked(o.SavePassword);
  database_->setEditText(Q(o.Database));
  // Case-insensitive, so "true" or "TRUE" checks the box and any other text unchecks it;
  // ReadOption writes back exactly "True" or "False".
  useUnicode_->setChecked(SameText(Trim(o.UseUnicode), "True"));
  useSsh_->setChecked(o.UseSSH);
  sshHost_->setText(Q(o.SSHOption.SSHHost));
  sshPort_->setValue(PortNumber(std::to_string(o.SSHOption.SSHPort), 22));
  sshUser_->setText(Q(o.SSHOption.SSHUserName));
  sshPassword_->setText(Q(o.SSHOption.SSHPassword));
  sshSavePassword_->setChecked(o.SSHOption.SSHSavePassword);
  UpdateSshEnabled();
}

void TMysqlLogonForm::ReadOption(TDBLogonOption& option) {
  auto& o = AsMysql(option);
  o.Server = S(server_->text());
  o.Port = std::to_string(port_->value());
  o.Username = S(user_->text());
  o.Password = S(password_->text());
  o.SavePassword = savePassword_->isChecked();
  o.Database = S(database_->currentText());
  o.UseUnicode = useUnicode_->isChecked() ? "True" : "False";
  o.UseSSH = useSsh_->isChecked();
  o.SSHOption.SSHHost = S(sshHost_->text());
  o.SSHOption.SSHPort = sshPort_->value();
  o.SSHOption.SSHUserName = S(sshUser_->text());
  o.SSHOption.SSHPassword = S(sshPassword_->text());
  o.SSHOption.SSHSavePassword = sshSavePassword_->isChecked();
}

TDBLogonForm::AfterOpenStep TMysqlLogonForm::MakeAfterOpenStep() const {
  return [](TDBLogon& logon, TLogonAttempt&) {
    TDacConnection& c = logon.GetConnection();
    // Runs only when the connection opened without a database named.
    if (!c.Connected() || !c.Database.empty()) return;
    auto dictionary = TDBObjectFactory::CreateDictionary(&c);
    StringList names = dictionary->GetSchemaNames();
    std::string chosen;
    for (const auto& n : names) {
      // The first non-system schema wins, so {"information_schema", "mysql", "shop"} gives "shop".
      // When only system schemas exist, the first one listed is used, and an empty list changes
      // nothing.
      if (SameText(n, "information_schema") || SameText(n, "performance_schema") || SameText(n, "mysql")) continue;
      chosen = n;
      break;
    }
    if (chosen.empty() && !names.Empty()) chosen = names[0];
    if (chosen.empty()) return;
    c.ChangeDatabase(chosen);
    // Remembered with the logon, so that the recent entry names the database it used.
    if (auto* o = dynamic_cast<TMysqlDBLogonOption*>(&logon.GetLogonOption())) o->Database = chosen;
  };
}

void TMysqlLogonForm::AfterConnected(const TLogonAttempt& attempt) {
  // Shows the database the finished attempt reports, such as the one chosen above.
  database_->setEditText(Q(attempt.database));
}

bool TMysqlLogonForm::BeforeDatabaseDropDown() {
  // While a job runs, the list does not drop down at all.
  if (Busy()) return false;
  const QString typed = database_->currentText();
  // The old list is reused only when it was filled and the text is unchanged since; otherwise the
  // databases are listed again.
  if (databasesFilled_ && typed == databasesText_) return true;
  // The callback can arrive after the form is destroyed; the QPointer turns it into a no-op then.
  QPointer<TMysqlLogonForm> self(this);
  TestOpen([self, typed](bool ok, const std::vector<std::string>& names) {
    if (!self || !ok) return;
    auto* box = self->database_;
    box->clear();
    for (const auto& n : names) box->addItem(Q(n));
    // The typed name stays selected when the server lists it, otherwise the first entry is
    // selected; with no entries the index stays -1.
    int i = box->findText(typed, Qt::MatchExactly);
    if (i < 0 && box->count() > 0) i = 0;
    box->setCurrentIndex(i);
    self->databasesFilled_ = true;
    // Stores the text after selection, because that is what the next drop-down compares against.
    self->databasesText_ = box->currentText();
    box->ShowListNow();
  });
  // False in every case, since the callback opens the list through ShowListNow once the names
  // arrive.
  return false;
}

}  // namespace veltrastor::ui
