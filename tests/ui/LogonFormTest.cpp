// The logon forms driven through their widgets: defaults and use modes, the checks of the
// MySQL form's SSH tab and of the DBF folder, logons against the private MariaDB server
// directly and through the private sshd (good and bad passwords, a server that is down or
// never answers, an unknown host key), the recent-databases list, and a DBF folder.
#include <sys/stat.h>

#include <filesystem>

#include "LogonTestSupport.h"
#include "dbf/source/DBFDBLogonOption.h"
#include "db/MysqlDBLogonOption.h"
#include "platform/Errors.h"
#include "ui/logon/DBFLogonForm.h"
#include "ui/logon/MysqlLogonForm.h"

namespace veltrastor::ui {
namespace {

using namespace veltrastor::test;

// A MySQL logon form bound to a fresh TestSide that has its own temporary folder. The role
// defaults to "Dest", the role under which LastServer is checked. Members are destroyed in reverse
// order, so the form goes before the side whose logon it was given.
struct MysqlFormFixture {
  explicit MysqlFormFixture(const std::string& role = "Dest") : side("Mysql", dir) {
    form = CreateLogonForm("Mysql");
    // The role names the slot this form's last server is stored under, "Dest" here and "Source"
    // for the DBF fixture.
    form->SetLogon(side.Logon(), role);
    // Multi-logon mode is the mode in which the tests expect the "Connect" caption and a "Not
    // Connected." status.
    form->SetFormUseMode(TFormUseMode::fumMultiLogon);
    form->show();
    QApplication::processEvents();
  }
  QLineEdit* Edit(const char* name) { return Find<QLineEdit>(form.get(), name); }
  QCheckBox* Check(const char* name) { return Find<QCheckBox>(form.get(), name); }
  QPushButton* ConnectButton() { return Find<QPushButton>(form.get(), "btnConnect"); }
  // Reads the status label. The tests expect "Not Connected.", "Connecting ...", "Connected." or
  // "Cannot Connect." here, and "" in config mode.
  QString Status() { return Find<QLabel>(form.get(), "lblConnect")->text(); }
  QTabWidget* Tabs() { return Find<QTabWidget>(form.get(), "pgcLogon"); }
  // Fills the MySQL tab as a user would.
  void TypeServer(const std::string& host, int port, const std::string& user, const std::string& password,
                  const std::string& database = "") {
    // The MySQL tab is brought to the front first, so its fields are on the visible page while
    // they are typed into.
    ShowTab(Tabs(), 0);
    TypeInto(Edit("edtServer"), QString::fromStdString(host));
    TypeInto(Find<QSpinBox>(form.get(), "spnPort"), QString::number(port));
    TypeInto(Edit("edtUsername"), QString::fromStdString(user));
    TypeInto(Edit("edtPassword"), QString::fromStdString(password));
    // When database is left empty, connecting picks a database on its own, as the good-password
    // test checks.
    TypeInto(Find<QComboBox>(form.get(), "cbbDatabase"), QString::fromStdString(database));
  }
  // Clicks "Connect" and waits for the attempt's end; true when connected.
  bool ConnectAndWait(int ms = 30000) {
    Click(ConnectButton());
    // This uses EXPECT rather than ASSERT because the helper returns a value. A timeout is
    // reported, and the call still returns the form's connection state.
    EXPECT_TRUE(WaitFor([&] { return !form->Connecting(); }, ms)) << "still connecting";
    return form->IsConnected();
  }

  TempDir dir;
  TestSide side;
  std::unique_ptr<TDBLogonForm> form;
};

TEST(LogonForm, MysqlFormShowsItsDefaultsAndEnablesTheSshFieldsWithTheTunnel) {
  MysqlFormFixture f;
  EXPECT_EQ(f.form->objectName(), "MysqlLogonForm");
  EXPECT_EQ(f.Edit("edtUsername")->text(), "root");
  EXPECT_EQ(f.Edit("edtServer")->text(), "localhost");
  EXPECT_EQ(f.Edit("edtPassword")->text(), "");
  EXPECT_EQ(f.Edit("edtPassword")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Find<QSpinBox>(f.form.get(), "spnPort")->value(), 3306);
  EXPECT_TRUE(f.Check("chkUseUnicode")->isChecked());
  EXPECT_EQ(Find<QComboBox>(f.form.get(), "cbbRecentDatabases")->count(), 0);
  EXPECT_EQ(f.Status(), "Not Connected.");
  EXPECT_EQ(f.ConnectButton()->text().remove('&'), "Connect");
  EXPECT_EQ(f.Tabs()->tabText(0), "MySQL");
  EXPECT_EQ(f.Tabs()->tabText(1), "SSH");
  auto* sshPort = Find<QSpinBox>(f.form.get(), "spnSSHPort");
  EXPECT_EQ(sshPort->value(), 22);
  EXPECT_EQ(sshPort->minimum(), 0);
  EXPECT_EQ(sshPort->maximum(), 65535);
  EXPECT_EQ(f.Edit("edtSSHPassword")->echoMode(), QLineEdit::Password);
  // The five SSH fields stay disabled until chkUseSSH is ticked, and all five are enabled once it
  // is.
  for (const char* name : {"edtSSHHost", "spnSSHPort", "edtSSHUserName", "edtSSHPassword", "chkSSHSavePassword"})
    EXPECT_FALSE(Find<QWidget>(f.form.get(), name)->isEnabled()) << name;
  ShowTab(f.Tabs(), 1);
  SetChecked(f.Check("chkUseSSH"), true);
  for (const char* name : {"edtSSHHost", "spnSSHPort", "edtSSHUserName", "edtSSHPassword", "chkSSHSavePassword"})
    EXPECT_TRUE(Find<QWidget>(f.form.get(), name)->isEnabled()) << name;
}

TEST(LogonForm, UseModesSetCaptionsAndHideTheConnectRowWhenSwitching) {
  MysqlFormFixture f;
  // Config mode turns Connect into "Test Connection" and clears the status text.
  f.form->SetFormUseMode(TFormUseMode::fumConfig);
  EXPECT_EQ(f.ConnectButton()->text().remove('&'), "Test Connection");
  EXPECT_EQ(f.Status(), "");
  f.form->SetFormUseMode(TFormUseMode::fumSingleLogon);
  EXPECT_EQ(f.form->windowTitle(), "Logon - Veltrastor");
  EXPECT_EQ(f.ConnectButton()->text().remove('&'), "Connect");
  EXPECT_EQ(f.Status(), "Not Connected.");
  // Switch-logon mode hides the connect button, the help button and the status label.
  f.form->SetFormUseMode(TFormUseMode::fumSwitchLogon);
  EXPECT_FALSE(f.ConnectButton()->isVisible());
  EXPECT_FALSE(Find<QWidget>(f.form.get(), "btnHelp")->isVisible());
  EXPECT_FALSE(Find<QWidget>(f.form.get(), "lblConnect")->isVisible());
  // FindRequiredComponent throws Error for an unknown name. The message names both the object
  // asked for and the form's own object name, e.g. 'btnNothing' in 'MysqlLogonForm'.
  try {
    f.form->FindRequiredComponent("btnNothing");
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Can not find 'btnNothing' in 'MysqlLogonForm'");
  }
}

// Whitespace-only input counts as empty. The checks run in the order host, user, password. The
// second case has a blank host and an empty user and password, yet only the host is reported.
TEST(LogonForm, MysqlSshTabIsCheckedBeforeConnecting) {
  struct Case {
    const char *host, *user, *password, *field, *message;
  } cases[] = {
      {"", "u", "p", "edtSSHHost", "Please input SSH Host Address."},
      {"  ", "", "", "edtSSHHost", "Please input SSH Host Address."},
      {"h", " ", "p", "edtSSHUserName", "Please input SSH Username."},
      {"h", "u", "", "edtSSHPassword", "Please input SSH Password."},
  };
  MysqlFormFixture f;
  // One form serves all cases, and each case types all three SSH fields again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ShowTab(f.Tabs(), 1);
    SetChecked(f.Check("chkUseSSH"), true);
    TypeInto(f.Edit("edtSSHHost"), c.host);
    TypeInto(f.Edit("edtSSHUserName"), c.user);
    TypeInto(f.Edit("edtSSHPassword"), c.password);
    // The MySQL tab is shown before the click, so the check on the current index proves the form
    // switches back to the SSH tab to show the faulty field.
    ShowTab(f.Tabs(), 0);
    Click(f.ConnectButton());
    QMessageBox* box = WaitForBox(f.form.get(), "msgLogonInput", 5000);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Answer(box), c.message);
    EXPECT_EQ(f.Tabs()->currentIndex(), 1);
    // Focus goes to the field that failed, named in the case's field column.
    EXPECT_EQ(f.form->focusWidget(), Find<QWidget>(f.form.get(), c.field));
    // A failed input check starts no attempt, so the form is neither connecting nor marked as
    // failed.
    EXPECT_FALSE(f.form->Connecting());
    EXPECT_EQ(f.Status(), "Not Connected.");
  }
}

TEST(LogonForm, MysqlGoodPasswordConnectsPicksADatabaseAndFillsTheRecentList) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  MysqlFormFixture f;
  f.TypeServer(server.host, static_cast<int>(server.port), server.user, server.password);
  // The status is read straight after the click, before any event loop runs, so the attempt must
  // already be marked as started.
  Click(f.ConnectButton());
  // The attempt runs in the background: the form answers and offers to stop it.
  EXPECT_EQ(f.Status(), "Connecting ...");
  EXPECT_TRUE(f.form->Connecting());
  EXPECT_EQ(f.ConnectButton()->text(), "Stop");
  ASSERT_TRUE(WaitFor([&] { return !f.form->Connecting(); }));
  ASSERT_TRUE(f.form->IsConnected()) << f.form->LastError().toStdString();
  EXPECT_EQ(f.Status(), "Connected.");
  // No database typed: the first one that is not the server's own is chosen and shown.
  const std::string db = f.side.Logon().GetConnection().Database;
  EXPECT_FALSE(db.empty());
  EXPECT_NE(db, "information_schema");
  EXPECT_NE(db, "mysql");
  EXPECT_EQ(Find<QComboBox>(f.form.get(), "cbbDatabase")->currentText().toStdString(), db);
  EXPECT_EQ(Scalar(f.side.Logon().GetConnection(), "select database()"), db);
  // Remembered under its connection text, as the target side's last server.
  const std::string name = f.side.Logon().GetConnectionText();
  auto* recent = Find<QComboBox>(f.form.get(), "cbbRecentDatabases");
  ASSERT_EQ(recent->count(), 1);
  EXPECT_EQ(recent->currentText().toStdString(), name);
  TDBLogonOption& option = f.side.Logon().GetLogonOption();
  // The entry is stored as the last server of the "Dest" role given to the fixture.
  EXPECT_EQ(option.LastServer("Dest"), name);
  EXPECT_EQ(option.RecentNames(), std::vector<std::string>{name});

  // A new form shows the remembered entry (the password was not saved).
  f.side.Logon().Disconnect();
  // The second form shares the same logon and its stored options. It fills its fields from the
  // remembered entry for "Dest".
  auto again = CreateLogonForm("Mysql");
  again->SetLogon(f.side.Logon(), "Dest");
  again->SetFormUseMode(TFormUseMode::fumMultiLogon);
  EXPECT_EQ(Find<QComboBox>(again.get(), "cbbRecentDatabases")->currentText().toStdString(), name);
  EXPECT_EQ(Find<QLineEdit>(again.get(), "edtServer")->text().toStdString(), server.host);
  EXPECT_EQ(Find<QLineEdit>(again.get(), "edtUsername")->text().toStdString(), server.user);
  EXPECT_EQ(Find<QLineEdit>(again.get(), "edtPassword")->text(), "");
  EXPECT_EQ(Find<QComboBox>(again.get(), "cbbDatabase")->currentText().toStdString(), db);
}

TEST(LogonForm, MysqlDatabaseListComesFromTheServer) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  MysqlFormFixture f;
  f.TypeServer(server.host, static_cast<int>(server.port), server.user, server.password, server.database);
  auto* database = Find<QComboBox>(f.form.get(), "cbbDatabase");
  // Alt+Down opens the combo's list. The list is then filled from the server, so the test waits
  // until it has items and the form is no longer Busy.
  QTest::keyClick(database, Qt::Key_Down, Qt::AltModifier);  // drops the list down
  ASSERT_TRUE(WaitFor([&] { return database->count() > 0 && !f.form->Busy(); }));
  EXPECT_GE(database->findText(QString::fromStdString(server.database)), 0);
  EXPECT_EQ(database->currentText().toStdString(), server.database);  // the typed one stays chosen
  EXPECT_GE(database->findText("information_schema"), 0);
  EXPECT_FALSE(f.side.Logon().IsConnected());  // listing leaves nothing open
  database->hidePopup();
}

TEST(LogonForm, MysqlWrongPasswordSaysWhyAndStaysUsable) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  MysqlFormFixture f;
  // Only the password is wrong; host, port and user are the real ones.
  f.TypeServer(server.host, static_cast<int>(server.port), server.user, "not-the-password");
  EXPECT_FALSE(f.ConnectAndWait());
  EXPECT_EQ(f.Status(), "Cannot Connect.");
  QString text = Answer(WaitForBox(f.form.get(), "msgConnectError"));
  // For example, host "localhost", port 3306 and user "root" give "Can not connect to MySQL server
  // localhost:3306 as user 'root'". The server's own "Access denied" text must follow it in the
  // same message.
  const std::string where = "Can not connect to MySQL server " + server.host + ":" + std::to_string(server.port) +
                            " as user '" + server.user + "'";
  EXPECT_TRUE(text.contains(QString::fromStdString(where))) << text.toStdString();
  EXPECT_TRUE(text.contains("Access denied")) << text.toStdString();
  EXPECT_TRUE(f.ConnectButton()->isEnabled());
  EXPECT_TRUE(f.Edit("edtPassword")->isEnabled());
  // A failed logon adds nothing to the recent list.
  EXPECT_EQ(Find<QComboBox>(f.form.get(), "cbbRecentDatabases")->count(), 0);
  // Put right, the same form connects.
  TypeInto(f.Edit("edtPassword"), QString::fromStdString(server.password));
  EXPECT_TRUE(f.ConnectAndWait());
  EXPECT_EQ(f.Status(), "Connected.");
}

TEST(LogonForm, MysqlServerDownIsNamed) {
  MysqlFormFixture f;
  const int port = ClosedPort();
  f.TypeServer("127.0.0.1", port, "vt", "secret");
  EXPECT_FALSE(f.ConnectAndWait());
  EXPECT_EQ(f.Status(), "Cannot Connect.");
  QString text = Answer(WaitForBox(f.form.get(), "msgConnectError"));
  EXPECT_TRUE(text.contains(QString("Can not connect to MySQL server 127.0.0.1:%1").arg(port))) << text.toStdString();
}

TEST(LogonForm, MysqlServerThatNeverAnswersTimesOutOrIsStopped) {
  SilentServer silent;
  MysqlFormFixture f;
  // With a time-out of 2, the 20000 ms wait leaves room for the attempt to end by itself.
  f.side.Logon().GetConnection().ConnectTimeout = 2;
  f.TypeServer("127.0.0.1", silent.Port(), "vt", "secret");
  // Waiting: the connection's time-out ends it with a message naming the server.
  EXPECT_FALSE(f.ConnectAndWait(20000));
  EXPECT_EQ(f.Status(), "Cannot Connect.");
  QString text = Answer(WaitForBox(f.form.get(), "msgConnectError"));
  EXPECT_TRUE(text.contains(QString("127.0.0.1:%1").arg(silent.Port()))) << text.toStdString();

  // Stopping: the form is back at once, the late outcome shows nothing.
  f.side.Logon().GetConnection().ConnectTimeout = 3;
  Click(f.ConnectButton());
  ASSERT_TRUE(f.form->Connecting());
  // The short wait lets the attempt get under way before the second click stops it.
  QTest::qWait(200);
  Click(f.ConnectButton());  // "Stop"
  EXPECT_FALSE(f.form->Connecting());
  EXPECT_EQ(f.Status(), "Not Connected.");
  // After Stop, Connecting() is false at once while Busy() stays true until the abandoned attempt
  // ends. In that interval the button is disabled, so no new attempt can start.
  EXPECT_TRUE(f.form->Busy());  // the stopped attempt still ends in the background
  EXPECT_FALSE(f.ConnectButton()->isEnabled());
  // Up to 15000 ms for the abandoned attempt, which runs until its time-out of 3, to finish.
  ASSERT_TRUE(WaitFor([&] { return !f.form->Busy(); }, 15000));
  EXPECT_TRUE(f.ConnectButton()->isEnabled());
  EXPECT_EQ(f.ConnectButton()->text().remove('&'), "Connect");
  EXPECT_EQ(f.Status(), "Not Connected.");
  QApplication::processEvents();
  // The late failure of the stopped attempt raises no error box.
  EXPECT_EQ(f.form->findChild<QMessageBox*>("msgConnectError"), nullptr);
  EXPECT_FALSE(f.side.Logon().IsConnected());
}

void TrustHost(const SshServer& ssh, const std::string& knownHosts) {
  WriteWholeFile(knownHosts, "[" + ssh.host + "]:" + std::to_string(ssh.port) + " " + ReadWholeFile(ssh.hostKeyPub));
}

// Ticks chkUseSSH before typing, since the SSH fields are disabled until then. It logs on as the
// sshd's password user.
void TypeTunnel(MysqlFormFixture& f, const SshServer& ssh, const std::string& password) {
  ShowTab(f.Tabs(), 1);
  SetChecked(f.Check("chkUseSSH"), true);
  TypeInto(f.Edit("edtSSHHost"), QString::fromStdString(ssh.host));
  TypeInto(Find<QSpinBox>(f.form.get(), "spnSSHPort"), QString::number(ssh.port));
  TypeInto(f.Edit("edtSSHUserName"), QString::fromStdString(ssh.passwordUser));
  TypeInto(f.Edit("edtSSHPassword"), QString::fromStdString(password));
}

TEST(LogonForm, MysqlThroughTheSshTunnelWithPasswordLogon) {
  VELTRASTOR_REQUIRE_SSH(ssh);
  VELTRASTOR_REQUIRE_MYSQL(server);
  // Password logon needs the password user; without one the test is skipped.
  if (ssh.passwordUser.empty()) GTEST_SKIP() << "no password user on the test sshd (needs root)";
  MysqlFormFixture f;
  // The host key is trusted in advance, so no question box interrupts this test; the unknown-key
  // test below starts with an empty file.
  TrustHost(ssh, f.dir.File("known_hosts"));
  f.side.Logon().GetSSHConnection().LocalPort = 4217 + 40;  // clear of the other tunnel tests
  f.TypeServer("127.0.0.1", static_cast<int>(server.port), server.user, server.password, server.database);
  TypeTunnel(f, ssh, "wrong-password");
  EXPECT_FALSE(f.ConnectAndWait());
  QString text = Answer(WaitForBox(f.form.get(), "msgConnectError"));
  // A wrong SSH password fails at the tunnel, and the message names the SSH server's host and
  // port, not the MySQL server.
  EXPECT_TRUE(text.contains(QString::fromStdString("SSH server " + ssh.host + ":" + std::to_string(ssh.port))))
      << text.toStdString();

  TypeTunnel(f, ssh, ssh.password);
  ASSERT_TRUE(f.ConnectAndWait()) << f.form->LastError().toStdString();
  EXPECT_EQ(f.Status(), "Connected.");
  TDBLogon& logon = f.side.Logon();
  EXPECT_TRUE(logon.GetSSHConnection().Connected());
  EXPECT_EQ(logon.GetConnection().Server, "127.0.0.1");
  EXPECT_EQ(logon.GetConnection().Port, logon.GetSSHConnection().LocalPort);
  EXPECT_EQ(Scalar(logon.GetConnection(), "select database()"), server.database);
  const std::string name = "SSH " + server.user + "@" + ssh.host + ":" + std::to_string(server.port) + ":" + server.database;
  EXPECT_EQ(Find<QComboBox>(f.form.get(), "cbbRecentDatabases")->currentText().toStdString(), name);
}

TEST(LogonForm, UnknownSshHostKeyIsRefusedUnlessAccepted) {
  VELTRASTOR_REQUIRE_SSH(ssh);
  VELTRASTOR_REQUIRE_MYSQL(server);
  if (ssh.passwordUser.empty()) GTEST_SKIP() << "no password user on the test sshd (needs root)";
  MysqlFormFixture f;  // an empty known_hosts: the key is unknown
  // A local port offset different from the password-logon test's +40.
  f.side.Logon().GetSSHConnection().LocalPort = 4217 + 60;
  f.TypeServer("127.0.0.1", static_cast<int>(server.port), server.user, server.password, server.database);
  TypeTunnel(f, ssh, ssh.password);
  Click(f.ConnectButton());
  QMessageBox* question = WaitForBox(f.form.get(), "msgLogonQuestion");
  ASSERT_NE(question, nullptr);
  // Cancel is the question's default button, so pressing Enter refuses the unknown key.
  EXPECT_EQ(question->defaultButton(), question->button(QMessageBox::Cancel));
  // Refusing the key ends the attempt with "Cannot Connect." and an error saying the key was not
  // accepted.
  QString asked = Answer(question, QMessageBox::Cancel);
  EXPECT_TRUE(asked.startsWith("The authenticity of server can not be verified.")) << asked.toStdString();
  EXPECT_TRUE(asked.contains("Are you sure you want to continue connecting?"));
  ASSERT_TRUE(WaitFor([&] { return !f.form->Connecting(); }));
  EXPECT_EQ(f.Status(), "Cannot Connect.");
  QString text = Answer(WaitForBox(f.form.get(), "msgConnectError"));
  EXPECT_TRUE(text.contains("was not accepted")) << text.toStdString();
  EXPECT_FALSE(f.side.Logon().IsConnected());

  Click(f.ConnectButton());
  // Accepting the key lets the logon go on. The key is then written to known_hosts under
  // "[host]:port", so later attempts will not ask again.
  Answer(WaitForBox(f.form.get(), "msgLogonQuestion"), QMessageBox::Ok);
  ASSERT_TRUE(WaitFor([&] { return !f.form->Connecting(); }));
  EXPECT_TRUE(f.form->IsConnected()) << f.form->LastError().toStdString();
  EXPECT_NE(ReadWholeFile(f.dir.File("known_hosts")).find("[" + ssh.host + "]:" + std::to_string(ssh.port)), std::string::npos);
}

// The DBF counterpart of the MySQL fixture. Its role defaults to "Source".
struct DbfFormFixture {
  explicit DbfFormFixture(const std::string& role = "Source") : side("Dbf", dir) {
    form = CreateLogonForm("Dbf");
    form->SetLogon(side.Logon(), role);
    form->SetFormUseMode(TFormUseMode::fumMultiLogon);
    form->show();
    QApplication::processEvents();
  }
  QString Status() { return Find<QLabel>(form.get(), "lblConnect")->text(); }
  QPushButton* ConnectButton() { return Find<QPushButton>(form.get(), "btnConnect"); }
  TempDir dir;
  TestSide side;
  std::unique_ptr<TDBLogonForm> form;
};

TEST(LogonForm, DbfFormHasThePartsControls) {
  DbfFormFixture f;
  EXPECT_EQ(f.form->objectName(), "DBFLogonForm");
  auto* format = Find<QComboBox>(f.form.get(), "cbbDBFFormat");
  QStringList items;
  for (int i = 0; i < format->count(); ++i) items << format->itemText(i);
  EXPECT_EQ(items.join(","), "Auto,dBaseIII,dBaseIV,dBaseV,dBaseVII,FoxPro2,VisualFoxPro,HiPerSix,Codebase,Clipper");
  EXPECT_EQ(format->currentText(), "Auto");
  EXPECT_EQ(Find<QComboBox>(f.form.get(), "cbbCodePage")->currentIndex(), 0);
  EXPECT_TRUE(Find<QCheckBox>(f.form.get(), "chkUseUnicode")->isChecked());
  EXPECT_EQ(Find<QLineEdit>(f.form.get(), "edtPassword")->echoMode(), QLineEdit::Password);
  for (const char* name : {"Label1", "lblPath", "edtDbfPath", "btnBrowseDbfPath", "lblDBFFormat", "lbUsername",
                           "edtUsername", "lbPassword", "chkSavePassword", "btnHelp", "cbbRecentDatabases"})
    EXPECT_NE(f.form->findChild<QWidget*>(name), nullptr) << name;
  // The target side writes new tables as Visual FoxPro tables.
  DbfFormFixture target("Dest");
  // A form given the "Dest" role starts with VisualFoxPro rather than Auto as its format.
  EXPECT_EQ(Find<QComboBox>(target.form.get(), "cbbDBFFormat")->currentText(), "VisualFoxPro");
}

TEST(LogonForm, DbfFolderIsCheckedAndNamed) {
  DbfFormFixture f;
  const std::string missing = f.dir.File("no-such-folder");
  const std::string file = f.dir.File("a-file.dbf");
  WriteWholeFile(file, "x");
  struct Case {
    std::string typed, message;
  } cases[] = {
      {"", "Please input DBF path."},
      {"   ", "Please input DBF path."},
      {missing, "Path " + missing + " not exists."},
      {file, "Path " + file + " is not a folder."},
  };
  auto* path = Find<QLineEdit>(f.form.get(), "edtDbfPath");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    TypeInto(path, QString::fromStdString(c.typed));
    // Focus is moved away before each click, so the focus check below proves the form puts it back
    // on the path field.
    Find<QWidget>(f.form.get(), "edtUsername")->setFocus();
    Click(f.ConnectButton());
    EXPECT_EQ(Answer(WaitForBox(f.form.get(), "msgLogonInput", 5000)).toStdString(), c.message);
    EXPECT_EQ(f.form->focusWidget(), path);
    EXPECT_FALSE(f.form->Connecting());
    EXPECT_EQ(f.Status(), "Not Connected.");
  }
  // A folder with mode 0 is still readable by root, so the unreadable-folder case runs only for
  // other users.
  if (::geteuid() != 0) {
    const std::string locked = f.dir.File("locked");
    ASSERT_EQ(::mkdir(locked.c_str(), 0), 0);
    TypeInto(path, QString::fromStdString(locked));
    Click(f.ConnectButton());
    QString text = Answer(WaitForBox(f.form.get(), "msgLogonInput", 5000));
    EXPECT_TRUE(text.startsWith(QString::fromStdString("Path " + locked + " can not be read: "))) << text.toStdString();
    ::chmod(locked.c_str(), 0700);
  }
}

TEST(LogonForm, DbfFolderConnectsAndIsRemembered) {
  DbfFormFixture f;
  const std::string folder = f.dir.File("tables");
  std::filesystem::create_directories(folder);
  // A real table is copied into the folder before connecting.
  std::filesystem::copy_file(FixturePath("dbf/dbffile/dbffile_vfp_nomemo.dbf"), folder + "/sample.dbf");
  TypeInto(Find<QLineEdit>(f.form.get(), "edtDbfPath"), QString::fromStdString(folder));
  auto* codePage = Find<QComboBox>(f.form.get(), "cbbCodePage");
  codePage->setFocus();
  QTest::keyClick(codePage, Qt::Key_Down);  // the first code page after "From each table"
  const std::string chosenPage = codePage->currentData().toString().toStdString();
  EXPECT_FALSE(chosenPage.empty());
  Click(f.ConnectButton());
  ASSERT_TRUE(WaitFor([&] { return !f.form->Connecting(); }));
  ASSERT_TRUE(f.form->IsConnected()) << f.form->LastError().toStdString();
  EXPECT_EQ(f.Status(), "Connected.");
  TDacConnection& c = f.side.Logon().GetConnection();
  EXPECT_EQ(c.Database, folder);
  EXPECT_EQ(c.Option("CodePage"), chosenPage);
  // The "Auto" format choice is stored in the connection as "dfAuto".
  EXPECT_EQ(c.Option("DBFFormat"), "dfAuto");
  auto* recent = Find<QComboBox>(f.form.get(), "cbbRecentDatabases");
  ASSERT_EQ(recent->count(), 1);
  EXPECT_EQ(recent->currentText().toStdString(), f.side.Logon().GetConnectionText());
  EXPECT_EQ(f.side.Logon().GetLogonOption().LastServer("Source"), f.side.Logon().GetConnectionText());
  // dynamic_cast on a reference throws std::bad_cast if the DBF side's stored options are not
  // TDBFDBLogonOption.
  auto& stored = dynamic_cast<TDBFDBLogonOption&>(f.side.Logon().GetLogonOption());
  // The code page is cleared before reloading, so the comparison after the load proves the value
  // was read back from storage under the recent entry's name.
  stored.CodePage.clear();
  stored.LoadFromRegistry(recent->currentText().toStdString());
  EXPECT_EQ(stored.CodePage, chosenPage);
  EXPECT_EQ(stored.Database, folder);

  // A second folder joins the list; choosing the first entry again shows its settings.
  const std::string other = f.dir.File("more");
  std::filesystem::create_directories(other);
  auto* path = Find<QLineEdit>(f.form.get(), "edtDbfPath");
  TypeInto(path, QString::fromStdString(other));
  codePage->setFocus();
  // Home selects index 0, the "From each table" entry, so the second folder is stored with a
  // different code page from the first.
  QTest::keyClick(codePage, Qt::Key_Home);
  Click(f.ConnectButton());
  ASSERT_TRUE(WaitFor([&] { return !f.form->Connecting(); }));
  ASSERT_TRUE(f.form->IsConnected()) << f.form->LastError().toStdString();
  ASSERT_EQ(recent->count(), 2);
  EXPECT_EQ(recent->currentText().toStdString(), f.side.Logon().GetConnectionText());
  EXPECT_EQ(codePage->currentIndex(), 0);
  // Recent entries contain the folder path, so the first folder's entry is found by substring.
  const int first = recent->findText(QString::fromStdString(folder), Qt::MatchContains);
  ASSERT_GE(first, 0);
  recent->setFocus();
  // One arrow key moves the selection one step toward the first folder's entry. This reaches it
  // because the list holds exactly two entries.
  QTest::keyClick(recent, first < recent->currentIndex() ? Qt::Key_Up : Qt::Key_Down);
  // Selecting that entry restores both its folder and its code page in the form.
  EXPECT_EQ(path->text().toStdString(), folder);
  EXPECT_EQ(codePage->currentData().toString().toStdString(), chosenPage);
}

TEST(LogonForm, SingleLogonClosesItsWindowWhenConnected) {
  DbfFormFixture f;
  f.form->SetFormUseMode(TFormUseMode::fumSingleLogon);
  EXPECT_EQ(f.form->windowTitle(), "Logon - Veltrastor");
  TypeInto(Find<QLineEdit>(f.form.get(), "edtDbfPath"), QString::fromStdString(f.dir.Path().string()));
  Click(f.ConnectButton());
  ASSERT_TRUE(WaitFor([&] { return !f.form->Connecting(); }));
  EXPECT_TRUE(f.form->IsConnected()) << f.form->LastError().toStdString();
  // In single-logon mode a successful connect hides the form.
  EXPECT_FALSE(f.form->isVisible());
}

}  // namespace
}  // namespace veltrastor::ui
