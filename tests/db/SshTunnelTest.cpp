// The SSH tunnel against the private sshd of scripts/test-sshd.sh and the private MariaDB.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "DbTestSupport.h"
#include "db/DBLogon.h"
#include "db/MysqlDBLogonOption.h"
#include "db/SSHConnection.h"
#include "platform/Errors.h"
#include "platform/Prompt.h"

using namespace veltrastor;
using namespace veltrastor::test;

namespace {

// Answers every question with its fixed answer and keeps each question's text, so a test can count
// how often the tunnel asked and check the wording. Inform messages are dropped.
class AnswerPrompt : public IPrompt {
 public:
  explicit AnswerPrompt(PromptAnswer a) : answer(a) {}
  PromptAnswer answer;
  // One entry per Ask call, in order. The host key test compares its size to show that a stored
  // key is not asked about again.
  std::vector<std::string> asked;
  void Inform(PromptKind, const std::string&, const std::string&) override {}
  PromptAnswer Ask(const std::string&, const std::string& text, PromptButtons, PromptAnswer) override {
    asked.push_back(text);
    return answer;
  }
};

// A listening socket on 127.0.0.1:port, closed on destruction.
struct Listener {
  // Stays -1 when socket, bind or listen failed. The destructor closes only a valid descriptor.
  int fd = -1;
  explicit Listener(int port) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the socket is closed at once and fd set to -1, which FreePortRun reads as a busy
    // port.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 1) != 0) {
      ::close(fd);
      fd = -1;
    }
  }
  ~Listener() {
    if (fd >= 0) ::close(fd);
  }
};

// A run of `count` consecutive free ports.
// Test programs run side by side under ctest: each starts its search somewhere else.
int FreePortRun(int count) {
  // Counts calls in this process, so repeated searches in one test program start at different
  // ports.
  static int calls = 0;
  // Start lies in 41000..55999. For example, pid 1000 on the first call gives 131000 % 15000 =
  // 11000, so the search starts at 52000; the second call gives 131997 % 15000 = 11997, so it
  // starts at 52997.
  const int start = 41000 + (static_cast<int>(::getpid()) * 131 + 997 * calls++) % 15000;
  // Tries bases 97 apart below 60000 and returns 0 when no run fits; callers that depend on a run
  // assert that it is positive.
  for (int base = start; base < 60000; base += 97) {
    bool ok = true;
    // A port counts as free only if nothing listens on it and a bind succeeds. The temporary
    // Listener closes again within the same expression, and the && stops at the first busy port.
    for (int p = base; p < base + count && ok; ++p) ok = !IsLocalPortListening(p) && Listener(p).fd >= 0;
    if (ok) return base;
  }
  return 0;
}

// Overwrites knownHosts with a single line in the bracketed "[host]:port key" form used for
// non-default ports, so Connect finds the server's key already known.
void TrustHostKey(const SshServer& ssh, const std::string& knownHosts, int port) {
  std::string key = ReadWholeFile(ssh.hostKeyPub);
  WriteWholeFile(knownHosts, "[127.0.0.1]:" + std::to_string(port) + " " + key);
}

// Fills in the server, user, key and a 5-second timeout, and returns the same object. LocalPort
// and DestPort are left for each test to set.
TSSHConnection& Prepare(TSSHConnection& t, const SshServer& ssh, const std::string& knownHosts, int port) {
  t.Host = ssh.host;
  t.Port = port;
  t.UserName = ssh.user;
  t.PrivateKeyFile = ssh.key;
  t.KnownHostsFile = knownHosts;
  t.TimeoutSeconds = 5;
  return t;
}

}  // namespace

// Logs on from an ini section with UseSSH set and checks the database connection runs through the
// tunnel. It runs twice: once with an explicit loopback server and once with an empty one, which
// the SSH host resolves to itself.
TEST(SshTunnel, LogonFromIniGoesThroughTheTunnel) {
  VELTRASTOR_REQUIRE_SSH(ssh);
  VELTRASTOR_REQUIRE_MYSQL(server);
  RegisterMysqlDBClasses();
  TempDir dir;
  const std::string known = dir.File("known_hosts");
  TrustHostKey(ssh, known, ssh.port);
  for (const std::string& serverSetting : {std::string("127.0.0.1"), std::string("")}) {
    TDBLogon logon("Mysql");
    TSSHConnection& t = logon.GetSSHConnection();
    t.KnownHostsFile = known;
    t.PrivateKeyFile = ssh.key;
    // Twenty consecutive free ports, because the tunnel's local port search may move up to twenty
    // ports from LocalPort.
    t.LocalPort = FreePortRun(20);
    TMysqlDBLogonOption o;
    o.Username = server.user;
    o.Password = server.password;
    o.Server = serverSetting;  // as the SSH server resolves it; empty: the SSH host itself
    o.Port = std::to_string(server.port);
    o.Database = server.database;
    o.UseSSH = true;
    o.SSHOption.SSHHost = ssh.host;
    o.SSHOption.SSHPort = ssh.port;
    o.SSHOption.SSHUserName = ssh.user;
    const std::string file = dir.File("s.uld");
    o.SaveToIni(file, "TargetDB");
    ASSERT_TRUE(logon.LogonByIniFile(file, "TargetDB")) << serverSetting;
    EXPECT_TRUE(t.Connected());
    // The logon points the database connection at the tunnel's local end, and the real database
    // port moves into DestPort.
    EXPECT_EQ(logon.GetConnection().Server, "127.0.0.1");
    EXPECT_EQ(logon.GetConnection().Port, t.LocalPort);
    EXPECT_EQ(t.DestPort, static_cast<int>(server.port));
    EXPECT_EQ(Scalar(logon.GetConnection(), "select database()"), server.database);
    // Rows larger than the forwarding buffer come through whole.
    EXPECT_EQ(Scalar(logon.GetConnection(), "select length(repeat('x', 200000))"), "200000");
    // Equal digests show that the large value arrived complete and in order across
    // forwarding-buffer boundaries.
    EXPECT_EQ(Scalar(logon.GetConnection(), "select md5(repeat('ab', 100000)) = md5(concat(repeat('ab', 50000), repeat('ab', 50000)))"), "1");
    EXPECT_EQ(logon.GetConnectionText(), "SSH " + server.user + "@" + ssh.host + ":" + o.Port + ":" + server.database);
    logon.Disconnect();
    // Disconnecting the logon also closes the tunnel.
    EXPECT_FALSE(t.Connected());
  }
}

TEST(SshTunnel, PasswordLogon) {
  VELTRASTOR_REQUIRE_SSH(ssh);
  VELTRASTOR_REQUIRE_MYSQL(server);
  if (ssh.passwordUser.empty()) GTEST_SKIP() << "no password user on the test sshd (needs root)";
  RegisterMysqlDBClasses();
  TempDir dir;
  TrustHostKey(ssh, dir.File("known_hosts"), ssh.port);
  TSSHConnection t;
  Prepare(t, ssh, dir.File("known_hosts"), ssh.port);
  // With no key file, only password authentication remains, so the wrong password must fail.
  t.PrivateKeyFile.clear();
  t.UserName = ssh.passwordUser;
  t.Password = "wrong";
  t.DestPort = static_cast<int>(server.port);
  t.LocalPort = FreePortRun(20);
  try {
    t.Connect();
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("SSH server " + ssh.host + ":" + std::to_string(ssh.port) +
                                         " refused the logon of user '" + ssh.passwordUser + "'"),
              std::string::npos)
        << e.what();
  }
  // The same object connects after the failed attempt once the password is right.
  t.Password = ssh.password;
  t.Connect();
  EXPECT_TRUE(t.Connected());
  // Opens a database connection by hand on the tunnel's local port, without going through
  // TDBLogon.
  auto c = CreateDacConnection("MySQL");
  c->Server = "127.0.0.1";
  c->Port = t.LocalPort;
  c->Username = server.user;
  c->Password = server.password;
  c->Open();
  EXPECT_EQ(Scalar(*c, "select 41 + 1"), "42");
}

TEST(SshTunnel, LocalPortSearchSkipsBusyPortsAndGivesUpAfterTwenty) {
  VELTRASTOR_REQUIRE_SSH(ssh);
  VELTRASTOR_REQUIRE_MYSQL(server);  // the forward's destination
  TempDir dir;
  TrustHostKey(ssh, dir.File("known_hosts"), ssh.port);
  // Twenty-one ports: twenty to occupy below, plus base+1, which the last part of the test uses.
  const int base = FreePortRun(21);
  ASSERT_GT(base, 0);
  {
    // The listeners live until the end of this block, so the ports are free again afterwards.
    std::vector<std::unique_ptr<Listener>> busy;
    for (int p = base; p < base + 20; ++p) busy.push_back(std::make_unique<Listener>(p));
    TSSHConnection t;
    Prepare(t, ssh, dir.File("known_hosts"), ssh.port);
    t.LocalPort = base;
    t.DestPort = static_cast<int>(server.port);
    try {
      t.Connect();
      FAIL() << "a tunnel was opened with 20 busy ports";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "Can not use SSH tunneling: bing listen port error.");
    }
    EXPECT_FALSE(t.Connected());
  }
  // Only base stays busy now, so the search must take base+1 and write it back into LocalPort.
  Listener first(base);
  TSSHConnection t;
  Prepare(t, ssh, dir.File("known_hosts"), ssh.port);
  t.LocalPort = base;
  t.DestPort = static_cast<int>(server.port);
  t.Connect();
  EXPECT_EQ(t.LocalPort, base + 1);
  EXPECT_TRUE(IsLocalPortListening(base + 1));
  t.Disconnect();
  t.Connect();  // the next search starts at the port found
  EXPECT_EQ(t.LocalPort, base + 1);
}

TEST(SshTunnel, UnknownHostKeyIsAskedAboutAndRefusedUnlessAccepted) {
  VELTRASTOR_REQUIRE_SSH(ssh);
  VELTRASTOR_REQUIRE_MYSQL(server);  // the forward's destination
  TempDir dir;
  const std::string known = dir.File("sub/known_hosts");
  TSSHConnection t;
  Prepare(t, ssh, known, ssh.port);
  t.LocalPort = FreePortRun(20);
  t.DestPort = static_cast<int>(server.port);
  // No prompt (an unattended run): refused.
  try {
    t.Connect();
    FAIL();
  } catch (const Error& e) {
    std::string m = e.what();
    EXPECT_NE(m.find("The host key of SSH server " + ssh.host + ":" + std::to_string(ssh.port) + " is not known (SHA256:"), std::string::npos) << m;
    EXPECT_NE(m.find("was not accepted"), std::string::npos) << m;
  }
  AnswerPrompt cancel(PromptAnswer::Cancel);
  t.SetPrompt(&cancel);
  // Cancel refuses the key after exactly one question.
  EXPECT_THROW(t.Connect(), Error);
  ASSERT_EQ(cancel.asked.size(), 1u);
  // rfind with position 0 returning 0 means the question begins with this text.
  EXPECT_EQ(cancel.asked[0].rfind("The authenticity of server can not be verified.\r\nFingerprint for the key received from server: SHA256:", 0), 0u);
  EXPECT_NE(cancel.asked[0].find(".\r\nKey length: 256 bits.\r\nAre you sure you want to continue connecting?"), std::string::npos);
  AnswerPrompt ok(PromptAnswer::Ok);
  t.SetPrompt(&ok);
  t.Connect();
  EXPECT_EQ(ok.asked.size(), 1u);
  t.Disconnect();
  t.Connect();  // stored now: no second question
  EXPECT_EQ(ok.asked.size(), 1u);
  // A different key stored under the name is refused without a question.
  WriteWholeFile(known, "[127.0.0.1]:" + std::to_string(ssh.port) +
                            " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl\n");
  try {
    t.Connect();
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("does not match the key stored for it"), std::string::npos) << e.what();
  }
  // The count is still one: a mismatching stored key is refused without asking.
  EXPECT_EQ(ok.asked.size(), 1u);
}

// Uses the test sshd port that refuses forwarding. DestPort 3306 is never reached, so no MySQL
// server is required.
TEST(SshTunnel, ServerThatRefusesForwardingOrIsAbsentGivesAClearError) {
  VELTRASTOR_REQUIRE_SSH(ssh);
  TempDir dir;
  TrustHostKey(ssh, dir.File("known_hosts"), ssh.noForwardPort);
  TSSHConnection t;
  Prepare(t, ssh, dir.File("known_hosts"), ssh.noForwardPort);
  t.LocalPort = FreePortRun(20);
  t.DestPort = 3306;
  try {
    t.Connect();
    FAIL();
  } catch (const Error& e) {
    std::string m = e.what();
    EXPECT_EQ(m.rfind("SSH server " + ssh.host + ":" + std::to_string(ssh.noForwardPort) + " refused to forward to 127.0.0.1:3306", 0), 0u) << m;
  }
  EXPECT_FALSE(t.Connected());
  // Nothing listens: the connect fails at once, naming the server.
  t.Port = 1;
  try {
    t.Connect();
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Can not connect to SSH server " + ssh.host + ":1: ", 0), 0u) << e.what();
  }
}

TEST(SshTunnel, IniLogonReportsTunnelFailuresAsSshConnectErrors) {
  VELTRASTOR_REQUIRE_SSH(ssh);
  RegisterMysqlDBClasses();
  TempDir dir;
  TDBLogon logon("Mysql");
  logon.GetSSHConnection().KnownHostsFile = dir.File("known_hosts");  // empty: the key is unknown
  logon.GetSSHConnection().PrivateKeyFile = ssh.key;
  const std::string file = dir.File("s.uld");
  // The ini is written by hand, with CRLF line ends and no Port key.
  WriteWholeFile(file, "[TargetDB]\r\nUsername=u\r\nPassword=p\r\nServer=127.0.0.1\r\nDatabase=db1\r\nUseSSH=1\r\nSSHHost=" +
                           ssh.host + "\r\nSSHPort=" + std::to_string(ssh.port) + "\r\nSSHUserName=" + ssh.user + "\r\n");
  try {
    logon.LogonByIniFile(file, "TargetDB");
    FAIL();
  } catch (const Error& e) {
    std::string m = e.what();
    // Tunnel errors reach the caller wrapped in a prefix that names the database and the SSH step.
    EXPECT_EQ(m.rfind("Can not via ini login database db1. At SSH connect: The host key of SSH server", 0), 0u) << m;
  }
}
