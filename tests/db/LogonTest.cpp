// Logon options (ini sections, the recent-connection store, parameters) and TDBLogon
// against the private test server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "DbTestSupport.h"
#include "dac/MysqlConnection.h"
#include "db/DBDictionary.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlDBLogonOption.h"
#include "db/SqlExecutor.h"
#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "platform/Prompt.h"
#include "platform/SettingsStore.h"

using namespace veltrastor;
using namespace veltrastor::test;

namespace {

// Collects every text passed to Inform and Ask, so tests can check what the user would have been
// shown. Ask returns the preset answer, which is Cancel unless a test changes it.
class RecordingPrompt : public IPrompt {
 public:
  std::vector<std::string> informed, asked;
  PromptAnswer answer = PromptAnswer::Cancel;
  void Inform(PromptKind, const std::string&, const std::string& text) override { informed.push_back(text); }
  PromptAnswer Ask(const std::string&, const std::string& text, PromptButtons, PromptAnswer) override {
    asked.push_back(text);
    return answer;
  }
};

// Sets every field that the round trips compare. The password holds a non-ASCII letter and an
// apostrophe to exercise quoting and encoding in the stored form. SSH is on, with a non-default
// port.
TMysqlDBLogonOption Sample() {
  TMysqlDBLogonOption o;
  o.Username = "vt";
  o.Password = "pä'ss";
  o.Server = "db.example";
  o.Port = "3307";
  o.Database = "sales";
  o.UseUnicode = "True";
  o.UseSSH = true;
  o.SSHOption.SSHHost = "gate";
  o.SSHOption.SSHPort = 2222;
  o.SSHOption.SSHUserName = "tunnel";
  o.SSHOption.SSHPassword = "ssh-pw";
  return o;
}

StringList Params(std::initializer_list<std::string> items) { return StringList(std::vector<std::string>(items)); }

}  // namespace

TEST(MysqlLogonOption, IniSectionRoundTripsWithPrivateFileAndEncipheredPasswords) {
  TempDir dir;
  const std::string file = dir.File("s.uld");
  // The file starts with an unrelated section and mode 0644. This lets the test show that saving
  // keeps other sections and narrows the mode to 0600.
  WriteWholeFile(file, "[Other]\r\nkeep=1\r\n");
  ::chmod(file.c_str(), 0644);
  TMysqlDBLogonOption o = Sample();
  o.SaveToIni(file, "TargetDB");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Only the permission bits are compared, so a save that left the file readable by group or
  // others fails here.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string text = ReadWholeFile(file);
  // Neither password may appear in clear text anywhere in the file.
  EXPECT_EQ(text.find("pä'ss"), std::string::npos);
  EXPECT_EQ(text.find("ssh-pw"), std::string::npos);
  EXPECT_NE(text.find("keep=1"), std::string::npos);
  EXPECT_NE(text.find("DBType=Mysql"), std::string::npos);

  TMysqlDBLogonOption r;
  // The section is read back in lower case after being saved as TargetDB, so section lookup
  // ignores case.
  r.LoadFromIni(file, "targetdb");
  EXPECT_EQ(r.Username, "vt");
  EXPECT_EQ(r.Password, "pä'ss");
  EXPECT_EQ(r.Server, "db.example");
  EXPECT_EQ(r.Port, "3307");
  EXPECT_EQ(r.Database, "sales");
  EXPECT_EQ(r.UseUnicode, "True");
  EXPECT_TRUE(r.UseSSH);
  EXPECT_EQ(r.SSHOption.SSHHost, "gate");
  EXPECT_EQ(r.SSHOption.SSHPort, 2222);
  EXPECT_EQ(r.SSHOption.SSHPassword, "ssh-pw");
}

// The section has no PasswordEncrypted, Port, UseUnicode or UseSSH key. Loading therefore falls
// back to 3306, False, SSH off and SSH port 22.
TEST(MysqlLogonOption, IniDefaultsAndPlainPasswords) {
  TempDir dir;
  const std::string file = dir.File("s.uld");
  WriteWholeFile(file, "[TargetDB]\r\nUsername=u\r\nPassword=plain-text\r\nSSHHost=ignored\r\n");
  TMysqlDBLogonOption r;
  r.LoadFromIni(file, "TargetDB");
  EXPECT_EQ(r.Password, "plain-text");  // no PasswordEncrypted: taken as it stands
  EXPECT_EQ(r.Port, "3306");
  EXPECT_EQ(r.UseUnicode, "False");
  EXPECT_FALSE(r.UseSSH);
  EXPECT_EQ(r.SSHOption.SSHHost, "");  // SSH keys are read only with UseSSH
  EXPECT_EQ(r.SSHOption.SSHPort, 22);
}

TEST(MysqlLogonOption, RecentConnectionStoreKeepsPasswordsOnlyWhenAsked) {
  TempDir dir;
  TSettingsStore store(dir.File("settings.ini"));
  TMysqlDBLogonOption o = Sample();
  o.SetSettingsStore(&store);
  o.SavePassword = false;
  o.SSHOption.SSHSavePassword = true;
  // The name holds a backslash. The store's key path shows it as //, while RecentNames gives the
  // name back unchanged.
  o.SaveToRegistry("vt@db\\inst:3307:sales");
  o.SetLastServer("Dest", "vt@db\\inst:3307:sales");
  // With SavePassword false the database password is stored empty. SSHSavePassword true keeps the
  // SSH password, which is only checked as non-empty, so its stored form is not pinned.
  EXPECT_EQ(store.ReadValue("Software\\Quillane\\MysqlList\\vt@db//inst:3307:sales", "Password"), "");
  EXPECT_NE(store.ReadValue("Software\\Quillane\\MysqlList\\vt@db//inst:3307:sales", "SSHPassword"), "");
  EXPECT_EQ(o.RecentNames(), (std::vector<std::string>{"vt@db\\inst:3307:sales"}));

  TMysqlDBLogonOption r;
  r.SetSettingsStore(&store);
  r.LoadFromRegistry("vt@db\\inst:3307:sales");
  // The second option reads the same key. It gets an empty password, the other fields and the SSH
  // password as saved, and the last server remembered for the Dest role.
  EXPECT_EQ(r.Password, "");
  EXPECT_EQ(r.Username, "vt");
  EXPECT_EQ(r.Port, "3307");
  EXPECT_EQ(r.SSHOption.SSHPassword, "ssh-pw");
  EXPECT_EQ(r.LastServer("Dest"), "vt@db\\inst:3307:sales");

  // The same option written to a session file keeps the password (enciphered).
  const std::string file = dir.File("s.uld");
  // SaveToIni writes the password even though SavePassword is false.
  o.SaveToIni(file, "TargetDB");
  TMysqlDBLogonOption fromIni;
  fromIni.LoadFromIni(file, "TargetDB");
  EXPECT_EQ(fromIni.Password, "pä'ss");

  // A port that is not a number makes saving to the store raise Error.
  o.Port = "33x";
  EXPECT_THROW(o.SaveToRegistry("bad"), Error);
}

TEST(MysqlLogonOption, ParametersPreferPrefixedNamesAndTheEnvironmentGivesThePassword) {
  TMysqlDBLogonOption o;
  {
    // The password variable is removed inside this block, so the password can only come from the
    // parameters.
    ScopedEnv env(kMysqlPasswordEnv, std::nullopt);
    // A mysql_ name wins over the plain one when it has a value. The padded mysql_username is
    // trimmed to pref and beats USERNAME=plain, while the empty mysql_server falls back to
    // server=s1.
    o.LoadFromParams(Params({"USERNAME=plain", "mysql_username=  pref  ", "server=s1", "mysql_server=",
                             "password=pw", "mysql_unicode=TRUE", "port=3310", "database=d"}));
    EXPECT_EQ(o.Username, "pref");
    EXPECT_EQ(o.Server, "s1");
    EXPECT_EQ(o.Password, "pw");
    // The unicode value given as TRUE comes back in lower case.
    EXPECT_EQ(o.UseUnicode, "true");
    // Each setting is written back under its mysql_ name, quoted and led by a space, in a fixed
    // order: username, password, server, database, port, unicode.
    EXPECT_EQ(o.GetCmdLineParams(), " mysql_username=\"pref\" mysql_password=\"pw\" mysql_server=\"s1\""
                                    " mysql_database=\"d\" mysql_port=\"3310\" mysql_unicode=\"true\"");
  }
  // With the variable set and no password parameter, the password is taken from the environment.
  // Loading again also leaves LocalInfile false, since no parameter asks for it.
  ScopedEnv env(kMysqlPasswordEnv, std::string("from-env"));
  o.LoadFromParams(Params({"server=s"}));
  EXPECT_EQ(o.Password, "from-env");
  EXPECT_FALSE(o.LocalInfile);
}

// LOAD DATA LOCAL only when the logon asks for it: a parameter or the logon section's key,
// which reaches the connection as its option and goes back into the command line.
TEST(MysqlLogonOption, LocalInfileIsAllowedOnlyWhenAskedFor) {
  TMysqlDBLogonOption o;
  // mysql_local_infile=1 turns the setting on and shows it in the command line. Applying the
  // option to a connection sets its LocalInfile option to True.
  o.LoadFromParams(Params({"server=s", "mysql_local_infile=1"}));
  EXPECT_TRUE(o.LocalInfile);
  EXPECT_NE(o.GetCmdLineParams().find(" mysql_local_infile=\"1\""), std::string::npos) << o.GetCmdLineParams();
  TMysqlConnection c;
  o.ApplyToConnection(c);
  EXPECT_EQ(c.Option("LocalInfile"), "True");
  // Loading again without the parameter clears the setting. Applying then leaves the connection's
  // option empty, not False.
  o.LoadFromParams(Params({"server=s"}));
  EXPECT_FALSE(o.LocalInfile);
  o.ApplyToConnection(c);
  EXPECT_EQ(c.Option("LocalInfile"), "");
}

TEST(MysqlLogonOption, ValidateNamesTheFirstMissingSetting) {
  struct Case {
    const char *user, *password, *server, *port, *message;
  };
  const Case cases[] = {
      {"", "p", "s", "1", "Please enter Username."},
      {"u", "", "s", "1", "Please enter Password."},
      {"u", "p", "", "1", "Please enter Server (hostname or ip)."},
      {"u", "p", "s", "", "Please enter Port."},
      {"u", "p", "s", "1", ""},
  };
  for (const auto& c : cases) {
    TMysqlDBLogonOption o;
    o.Username = c.user;
    o.Password = c.password;
    o.Server = c.server;
    o.Port = c.port;
    // Validate returns true exactly when no message is expected. ErrorMessage names the first
    // empty setting in the order user, password, server, port.
    EXPECT_EQ(o.Validate(), std::string(c.message).empty());
    EXPECT_EQ(o.ErrorMessage, c.message);
  }
  TMysqlDBLogonOption o = Sample();
  // The description shows the true SSH flag as -1.
  EXPECT_EQ(o.GetDescription(), "DBType: Mysql, UseSSH: -1, UseUnicode: True");
  TMysqlConnection c;
  // With SSH on, the text starts with SSH and shows the tunnel host instead of the database
  // server, still with the database port: user@sshhost:port:database.
  EXPECT_EQ(o.GetConnectionText(c), "SSH vt@gate:3307:sales");
  EXPECT_EQ(o.GetRegistryKey(), "Software\\Quillane\\MysqlList");
}

TEST(DBLogon, LogonByParamsAndIniAgainstTheServer) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  RegisterMysqlDBClasses();
  TDBLogon logon("Mysql");
  EXPECT_EQ(logon.GetLogonForm(), nullptr);  // no desktop program in this build
  const std::string port = std::to_string(server.port);
  EXPECT_TRUE(logon.LogonByParams(Params({"server=" + server.host, "port=" + port, "username=" + server.user,
                                          "password=" + server.password, "database=" + server.database})));
  EXPECT_TRUE(logon.IsConnected());
  // Once connected, MaxAllowedPacket is expected to be a positive number.
  EXPECT_GT(static_cast<TMysqlDBLogonOption&>(logon.GetLogonOption()).MaxAllowedPacket(), 0);
  EXPECT_EQ(logon.GetConnectionText(), server.user + "@" + server.host + ":" + port + ":" + server.database);
  logon.Disconnect();
  EXPECT_FALSE(logon.IsConnected());

  try {
    logon.LogonByParams(Params({"server=" + server.host, "port=" + port, "username=" + server.user,
                                "password=wrong", "database=" + server.database}));
    FAIL();
  } catch (const Error& e) {
    std::string m = e.what();
    // The message starts with a fixed prefix naming the database, followed by the connection
    // failure, and must also carry the server's Access denied text.
    EXPECT_EQ(m.rfind("Can not via cmd login database " + server.database + ". Can not connect to MySQL server ", 0), 0u) << m;
    EXPECT_NE(m.find("Access denied"), std::string::npos) << m;
  }

  TempDir dir;
  const std::string file = dir.File("s.uld");
  TMysqlDBLogonOption o;
  o.Username = server.user;
  o.Password = server.password;
  o.Server = server.host;
  o.Port = port;
  o.Database = server.database;
  o.SaveToIni(file, "TargetDB");
  EXPECT_TRUE(logon.LogonByIniFile(file, "TargetDB"));
  EXPECT_EQ(Scalar(logon.GetConnection(), "select database()"), server.database);

  // PasswordEncrypted=1 with a value that is not hex makes loading fail. The error names the
  // section and the file and ends with the decoding error.
  WriteWholeFile(file, "[TargetDB]\r\nPasswordEncrypted=1\r\nPassword=XYZ\r\n");
  try {
    logon.LogonByIniFile(file, "TargetDB");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "Can not read the logon settings of section [TargetDB] in " + file + ": Error: not a Hex String");
  }
}

TEST(DBLogon, EnsureConnectedReopensAKilledConnectionAndReportsFailures) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  RegisterMysqlDBClasses();
  TDBLogon logon("Mysql");
  RecordingPrompt prompt;
  logon.SetPrompt(&prompt);
  const std::string port = std::to_string(server.port);
  logon.LogonByParams(Params({"server=" + server.host, "port=" + port, "username=" + server.user,
                              "password=" + server.password, "database=" + server.database}));
  auto& conn = static_cast<TMysqlConnection&>(logon.GetConnection());
  auto killer = OpenMysql(server);
  // A second connection kills the logon's server thread. The short sleep gives the server time to
  // end it before EnsureConnected must notice and reopen.
  killer->ExecSQL("KILL " + std::to_string(conn.ThreadId()));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(logon.EnsureConnected());
  EXPECT_EQ(Scalar(conn, "select 1"), "1");
  // A reconnect that succeeds shows the user nothing.
  EXPECT_TRUE(prompt.informed.empty());

  // A server that is gone for good: the failure is shown, never a hang.
  conn.Close();
  // After closing, the connection points at port 1 with a 3-second timeout, so reconnecting fails
  // quickly. EnsureConnected returns false and reports once through the prompt.
  conn.Port = 1;
  conn.ConnectTimeout = 3;
  EXPECT_FALSE(logon.EnsureConnected());
  ASSERT_EQ(prompt.informed.size(), 1u);
  EXPECT_NE(prompt.informed[0].find("Can not connect to MySQL server " + server.host + ":1"), std::string::npos);
}

TEST(DBObjectFactory, BuildsTheFamilyOfAKindOverOneConnection) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  RegisterMysqlDBClasses();
  TDBObjectFactory factory("Mysql");
  EXPECT_EQ(factory.GetDBKind(), "Mysql");
  EXPECT_EQ(factory.GetDictionary().ClassName(), "TMysqlDBDictionary");
  // The dictionary works over the factory's own connection object, compared by address.
  EXPECT_EQ(factory.GetDictionary().GetConnection(), &factory.GetConnection());
  const std::string port = std::to_string(server.port);
  factory.GetLogon().LogonByParams(Params({"server=" + server.host, "port=" + port, "username=" + server.user,
                                           "password=" + server.password, "database=" + server.database}));
  // The facade reads the connection state through the factory set on it.
  TDBFacade facade;
  facade.SetFactory(&factory);
  EXPECT_TRUE(facade.IsConnected());
  EXPECT_EQ(facade.GetConnectionText(), server.user + "@" + server.host + ":" + port + ":" + server.database);
  // A single call runs both semicolon-separated statements.
  EXPECT_TRUE(factory.GetSqlExecutor().ExecuteSql("drop table if exists fac_t; create table fac_t (a int);"));
  // SetDatabase changes the current database of the open connection, as the query after it shows.
  factory.GetLogon().SetDatabase("mysql");
  EXPECT_EQ(Scalar(factory.GetConnection(), "select database()"), "mysql");
  EXPECT_TRUE(facade.Logoff());
  EXPECT_FALSE(facade.IsConnected());
}
