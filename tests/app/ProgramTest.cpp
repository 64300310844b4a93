// The built program started as a user starts it: --help, --version, unattended runs of a
// workspace whose sessions fail in different ways, a log file that cannot be written, and a
// password parameter that must leave the process's command line.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

#include "db/DbTestSupport.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

// Starts the built program as a user would and checks what can be seen from outside: exit status,
// combined output, log file and the process's command line. RunProgram runs it through a shell
// with standard error merged into the captured output, optionally behind an env prefix that
// empties the environment. ProgramWithServer builds logon parameters, a password environment and
// session files for runs against the MySQL test server, and tests that need that server begin with
// VELTRASTOR_REQUIRE_MYSQL. The command-line test instead forks and execs the program directly and
// holds it on a socket that never answers.
struct Result {
  int status;
  std::string output;
};

// The program path is single-quoted, but args and env are pasted into the shell text as given, so
// callers quote their own paths. status is the exit code, or -1 when popen fails or the child
// ended by a signal.
Result RunProgram(const std::string& args, const std::string& env = "") {
  std::string cmd = env + " '" VELTRASTOR_PROGRAM "' " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {-1, ""};
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int st = pclose(p);
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

TEST(Program, VersionAndHelp) {
  Result v = RunProgram("--version");
  EXPECT_EQ(v.status, 0);
  // rfind with position 0 can only match at the start, so this tests the prefix.
  EXPECT_EQ(v.output.rfind("veltrastor ", 0), 0u) << v.output;
  Result h = RunProgram("--help");
  EXPECT_EQ(h.status, 0);
  // Every documented parameter name, and the password variable, must appear in the help.
  for (const char* p : {"session=", "workspace=", "source_sql=", "dest_sql=", "sql=", "logfile=",
                        "mysql_server=", "dbf_database=", "VELTRASTOR_MYSQL_PASSWORD"})
    EXPECT_NE(h.output.find(p), std::string::npos) << p;
  EXPECT_NE(h.output.find("the safe way"), std::string::npos) << h.output;
}

TEST(Program, AnUnknownParameterRunsUnattendedAndFailsWithStatus1) {
  test::TempDir dir;
  // No display and a bare environment: the unattended run must not need either.
  std::string env = "env -i HOME='" + dir.Path().string() + "' PATH=/usr/bin:/bin";
  // whatever=1 is no known parameter. With no logon parameters and no ini under the new HOME, the
  // run cannot log on the source and exits with 1. It writes the same message to the output and,
  // with the error prefix, to the log file.
  Result r = RunProgram("whatever=1 logfile='" + dir.File("run.log") + "'", env);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("Can not logon Source DB, no cmd params, no ini values."), std::string::npos) << r.output;
  EXPECT_NE(test::ReadWholeFile(dir.File("run.log")).find("[error]\tCan not logon Source DB, no cmd params, no ini values."), std::string::npos);
}

// Counts overlapping matches, since each search starts one past the last hit: "aa" occurs 3 times
// in "aaaa".
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// Runs against the private server: a session of ORDERS into `table`, written as a user would.
class ProgramWithServer : public testing::Test {
 protected:
  // The DBF source is the examples/dbf folder of the source tree, and the target is the test
  // server; the password is not among the parameters but goes in through Env.
  std::string Logon(const test::MysqlServer& s) const {
    return "dbf_database='" + std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf' mysql_server=" + s.host +
           " mysql_port=" + std::to_string(s.port) + " mysql_username=" + s.user + " mysql_database=" + s.database;
  }
  // The password travels in VELTRASTOR_MYSQL_PASSWORD, so it never appears in the process's
  // arguments.
  std::string Env(const test::MysqlServer& s) const {
    return "env -i HOME='" + dir_.Path().string() + "' PATH=/usr/bin:/bin VELTRASTOR_MYSQL_PASSWORD='" + s.password + "'";
  }
  // Writes an INI-style session with CR LF lines. loadType is written verbatim, so a caller can
  // pass a value the loader refuses; ErrorsToAllow=0 tolerates no row errors.
  std::string OrdersSession(const std::string& name, const std::string& table, const std::string& loadType = "0") {
    std::string file = dir_.File(name);
    test::WriteWholeFile(file, "[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\n"
                               "SourceTable=ORDERS\r\nDestTable=" + table + "\r\nLoadType=" + loadType +
                               "\r\nErrorsToAllow=0\r\n");
    return file;
  }
  test::TempDir dir_;
};

TEST_F(ProgramWithServer, AWorkspaceTriesEverySessionAndFailsWithStatus2) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto conn = test::OpenMysql(server);
  conn->ExecSQL("drop table if exists ws_orders");
  conn->ExecSQL("create table ws_orders (ORDERNO bigint primary key, CUSTID bigint, ORDERED date, "
                "TOTAL decimal(12,2), ITEMS bigint, STATUS varchar(10))");
  // Only this session has a LoadType the loader rejects; the missing one fails before loading.
  const std::string bad = OrdersSession("bad.uld", "ws_orders", "Sideways");  // does not load
  const std::string good = OrdersSession("good.uld", "ws_orders");
  const std::string missing = dir_.File("missing.uld");
  // The failing sessions come first: the good one after them must still run.
  test::WriteWholeFile(dir_.File("ws.txt"), missing + "\n" + bad + "\n" + good + "\n");
  const std::string log = dir_.File("ws.log");
  Result r = RunProgram("workspace='" + dir_.File("ws.txt") + "' logfile='" + log + "' " + Logon(server), Env(server));
  // A workspace that runs every session but sees some fail ends with status 2.
  EXPECT_EQ(r.status, 2) << r.output;
  const std::string text = test::ReadWholeFile(log);
  size_t a = text.find("[error]\tsession file: " + missing + " not exists.");
  size_t b = text.find("unknown \"LoadType\" value \"Sideways\"");
  // 39 is the row count of the ORDERS example, so this line shows the good session loaded every
  // row.
  size_t c = text.find("Total Convert Records: 39");
  EXPECT_NE(a, std::string::npos) << text;
  EXPECT_NE(b, std::string::npos) << text;
  EXPECT_NE(c, std::string::npos) << text;
  // The log keeps the order of the workspace file: missing, then bad, then good.
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  // The search starts at most 200 bytes before the load error, so the bad session's path must be
  // printed near or after that message.
  EXPECT_NE(text.find(bad, b > 200 ? b - 200 : 0), std::string::npos) << "the load error does not name its file";
  EXPECT_EQ(test::Scalar(*conn, "select count(*) from ws_orders"), "39");
  conn->ExecSQL("drop table ws_orders");
}

TEST_F(ProgramWithServer, ALogFileThatCannotBeWrittenIsReportedOnce) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto conn = test::OpenMysql(server);
  conn->ExecSQL("drop table if exists nolog_orders");
  conn->ExecSQL("create table nolog_orders (ORDERNO bigint primary key, CUSTID bigint, ORDERED date, "
                "TOTAL decimal(12,2), ITEMS bigint, STATUS varchar(10))");
  const std::string session = OrdersSession("nolog.uld", "nolog_orders");
  // /proc refuses new files even to root.
  Result r = RunProgram("session='" + session + "' logfile=/proc/no-such-dir/run.log " + Logon(server), Env(server));
  EXPECT_EQ(r.status, 0) << r.output;
  // The unwritable path appears exactly once in the whole output, however many lines the run logs.
  EXPECT_EQ(Occurrences(r.output, "/proc/no-such-dir/run.log"), 1u) << r.output;
  EXPECT_NE(r.output.find("Total Convert Records: 39"), std::string::npos) << "the run's lines still reach standard error";
  EXPECT_EQ(test::Scalar(*conn, "select count(*) from nolog_orders"), "39");
  conn->ExecSQL("drop table nolog_orders");
}

// A password given as a parameter leaves /proc/PID/cmdline (what ps shows) once the program
// runs: checked while the program waits for a MySQL server that accepts and never answers.
TEST(Program, PasswordParametersLeaveTheProcessCommandLine) {
  test::TempDir dir;
  // SOCK_CLOEXEC keeps the listener out of the exec'd program, so only this process holds it.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // addr's port is zero, so the kernel picks a free port, which getsockname then reads back.
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string port = std::to_string(ntohs(addr.sin_port));

  // Positions matter below: 5 to 7 carry passwords, 8 has an empty value, and the rest must come
  // back unchanged.
  const std::vector<std::string> args = {
      "veltrastor", "dbf_database=" + std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf", "mysql_server=127.0.0.1",
      "mysql_port=" + port, "mysql_username=vt", "mysql_password=hunter2-one", "DBF_Password=hunter2-two",
      "PASSWORD = hunter2-three", "password=", "logfile=" + dir.File("run.log")};
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::freopen("/dev/null", "w", stderr);
    ::setenv("HOME", dir.Path().c_str(), 1);
    ::execv(VELTRASTOR_PROGRAM, argv.data());
    ::_exit(127);
  }
  // Once the program connects it is well past its start.
  pollfd pfd{listener, POLLIN, 0};
  // Waits up to 20 seconds for the program to connect; it then waits for a greeting that never
  // comes, which holds it still while cmdline is read.
  const bool connected = ::poll(&pfd, 1, 20000) == 1;
  // Accepting keeps the connection open, so the program stays blocked instead of failing at once.
  int client = connected ? ::accept(listener, nullptr, nullptr) : -1;
  std::string cmdline;
  if (connected) cmdline = test::ReadWholeFile("/proc/" + std::to_string(pid) + "/cmdline");
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (client >= 0) ::close(client);
  ::close(listener);
  ASSERT_TRUE(connected) << "the program never tried to log on";
  std::vector<std::string> seen;
  // /proc/PID/cmdline holds each argument followed by a NUL; the split gives one string per
  // argument.
  for (size_t p = 0; p < cmdline.size();) {
    size_t end = cmdline.find('\0', p);
    if (end == std::string::npos) end = cmdline.size();
    seen.push_back(cmdline.substr(p, end - p));
    p = end + 1;
  }
  EXPECT_EQ(cmdline.find("hunter2"), std::string::npos) << cmdline;
  // The count must match, so masking changes values in place and drops no argument.
  ASSERT_EQ(seen.size(), args.size());
  // The value is replaced by as many 'x' as it had characters, 11 here.
  EXPECT_EQ(seen[5], "mysql_password=" + std::string(11, 'x'));
  EXPECT_EQ(seen[6], "DBF_Password=" + std::string(11, 'x'));
  // Everything after '=' is masked, including the leading space: 14 characters. The name and its
  // space stay.
  EXPECT_EQ(seen[7], "PASSWORD =" + std::string(14, 'x'));
  // An empty value has nothing to mask and stays as given.
  EXPECT_EQ(seen[8], "password=");
  for (size_t i : {1u, 2u, 3u, 4u, 9u}) EXPECT_EQ(seen[i], args[i]);
}

}  // namespace
}  // namespace veltrastor
