// The unattended run's command line against real databases: which side logs on from
// parameters, logon from a session file's sections, SQL script files (missing ones, failing
// statements with secrets), workspaces, and what reaches the run's log (also from the global
// logger, each line once).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "app/DBConvertCmdLineProcessor.h"
#include "app/Log.h"
#include "app/UnattendedPrompt.h"
#include "app/Veltrastor.h"
#include "dac/DacConnection.h"
#include "db/DBObjectFactory.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

using test::ReadWholeFile;
using test::TempDir;
using test::WriteWholeFile;

// The DBF sample tables under the source tree, used as the source database.
std::string SampleFolder() { return std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf"; }

// Each test gets fresh Dbf and Mysql factories and its own temporary directory; Process runs a
// command-line processor over them.
class CmdLine : public testing::Test {
 protected:
  void SetUp() override {
    RegisterAllKinds();
    source_ = std::make_unique<TDBObjectFactory>("Dbf");
    dest_ = std::make_unique<TDBObjectFactory>("Mysql");
  }
  struct Run {
    int exit;
    std::string log;
  };
  Run Process(std::vector<std::string> params) {
    // Every run logs to dir_/run.log; when a run never creates that file the empty catch leaves
    // the log string empty.
    params.push_back("logfile=" + dir_.File("run.log"));
    TDBConvertCmdLineProcessor p(params, source_.get(), dest_.get());
    p.Process();
    std::string log;
    try {
      log = ReadWholeFile(dir_.File("run.log"));
    } catch (...) {
    }
    return {p.ExitCode(), log};
  }
  // Builds a [TargetDB] session section with CRLF line ends from the test server's settings and
  // the given password.
  std::string TargetSection(const test::MysqlServer& s, const std::string& password) {
    return "[TargetDB]\r\nServer=" + s.host + "\r\nPort=" + std::to_string(s.port) + "\r\nUsername=" + s.user +
           "\r\nPassword=" + password + "\r\nDatabase=" + s.database + "\r\n";
  }
  TempDir dir_;
  std::unique_ptr<TDBObjectFactory> source_, dest_;
};

TEST_F(CmdLine, EachSideDecidesFromItsOwnParameterNames) {
  // Each case gives parameters and whether the source and the target side should log on from them:
  // dbf_database and dbf_server count for the source but DBF_Format does not, unprefixed names
  // count for the target, and session alone counts for neither.
  struct Case {
    std::vector<std::string> params;
    bool source, dest;
  } cases[] = {
      {{"dbf_database=/x"}, true, false},
      {{"server=db"}, false, true},
      {{"mysql_database=a", "DBF_Format=dfAuto"}, false, true},
      {{"Database=a", "dbf_server=b"}, true, true},
      {{"session=a.uld"}, false, false},
  };
  for (const auto& c : cases) {
    // With null factories only the classification of the parameters is checked; nothing logs on.
    TDBConvertCmdLineProcessor p(c.params, nullptr, nullptr);
    // The first parameter tags a failure with its case.
    EXPECT_EQ(p.SourceUsesParams(), c.source) << c.params[0];
    EXPECT_EQ(p.DestUsesParams(), c.dest) << c.params[0];
  }
}

TEST_F(CmdLine, BothDatabasesMustLogOnBeforeAScriptRuns) {
  WriteWholeFile(dir_.File("q.sql"), "select count(*) from ORDERS;\nselect 1;\n");
  Run r = Process({"dbf_database=" + SampleFolder(), "sql=" + dir_.File("q.sql")});
  // The MySQL side has no settings at all: without a session file it cannot log on.
  EXPECT_EQ(r.exit, kExitCannotRun);
  EXPECT_NE(r.log.find("[error]\tCan not logon Target DB, no cmd params, no ini values."), std::string::npos) << r.log;
}

TEST_F(CmdLine, AScriptForTheTargetLogsOnFromParametersAndKeepsSecretsOutOfTheLog) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  // The script carries a password literal, which must not reach the log.
  WriteWholeFile(dir_.File("t.sql"),
                 "drop table if exists cmd_t;\ncreate user if not exists 'x'@'localhost' identified by 'Top-Secret';\n"
                 "create table cmd_t (a int);\ninsert into cmd_t values (1),(2);\n");
  // dest_sql runs the script on the target side, and the mysql_ parameters let that side log on.
  Run r = Process({"dest_sql=" + dir_.File("t.sql"), "dbf_database=" + SampleFolder(), "mysql_server=" + server.host,
                   "mysql_port=" + std::to_string(server.port), "mysql_username=" + server.user,
                   "mysql_password=" + server.password, "mysql_database=" + server.database});
  EXPECT_EQ(r.exit, kExitSuccess) << r.log;
  EXPECT_NE(r.log.find("[info]\tstart execute sql."), std::string::npos);
  EXPECT_NE(r.log.find("[info]\tend execute sql."), std::string::npos);
  EXPECT_EQ(r.log.find("Top-Secret"), std::string::npos) << "a secret reached the log";
  // The test reads back through the same dest factory the processor used; two rows show that the
  // script ran to its end.
  auto q = dest_->GetConnection().NewQuery();
  q->SetSQL("select count(*) from cmd_t");
  q->Open();
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->AsInt64(0), 2);
}

TEST_F(CmdLine, AWrongPasswordFailsTheLogonAndNamesTheDatabase) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  std::string session = dir_.File("s.uld");
  // The session has a valid DBF source and a target with a wrong password.
  WriteWholeFile(session, "[SourceDB]\r\nDatabase=" + SampleFolder() + "\r\n" + TargetSection(server, "wrong"));
  Run r = Process({"session=" + session});
  EXPECT_EQ(r.exit, kExitCannotRun);
  EXPECT_NE(r.log.find("Can not via ini login database " + server.database + "."), std::string::npos) << r.log;
}

TEST_F(CmdLine, AWorkspaceReportsMissingSessionsAndGoesOn) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  std::string good = dir_.File("good.txt");  // logs on, but is not a session file name
  WriteWholeFile(good, "[SourceDB]\r\nDatabase=" + SampleFolder() + "\r\n" + TargetSection(server, server.password));
  // The workspace lists one file per CRLF line: first a session that does not exist, then a file
  // that logs on but has a non-session name.
  WriteWholeFile(dir_.File("ws.txt"), dir_.File("missing.uld") + "\r\n" + good + "\r\n");
  Run r = Process({"Workspace=" + dir_.File("ws.txt")});
  // Single failed items give kExitItemsFailed rather than kExitCannotRun, and the run goes on past
  // each of them.
  EXPECT_EQ(r.exit, kExitItemsFailed);
  size_t missing = r.log.find("[error]\tsession file: " + dir_.File("missing.uld") + " not exists.");
  size_t invalid = r.log.find("[error]\tinvalid session file: " + good);
  EXPECT_NE(missing, std::string::npos) << r.log;
  EXPECT_NE(invalid, std::string::npos) << r.log;
  EXPECT_LT(missing, invalid);  // in file order
  // A workspace file that does not exist is reported with a message of its own.
  Run none = Process({"workspace=" + dir_.File("nope.txt")});
  EXPECT_NE(none.log.find("workspace file: " + dir_.File("nope.txt") + " not exists."), std::string::npos);
}

// Overlapping matches count too, because each search restarts one character after the previous
// hit.
size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// Logs on both loggers the way the rest of the program does while a run goes on.
class LoggingProcessor : public TCmdLineProcessor {
 public:
  using TCmdLineProcessor::TCmdLineProcessor;

 protected:
  // Writes through the processor's own logger, through the global logger at info, debug and error,
  // and through an unattended prompt, to see which of these reach the run log.
  bool RunCommands() override {
    Logger().Info("from cmdline");
    TLog::Global().Info("Skipped 2 rows of `t` that collide with existing keys");
    TLog::Global().Debug("a debug trace");
    TLog::Global().Error("CREATE TABLE refused");
    // The expected output has this warning as the info line "SSH: host key changed".
    TUnattendedPrompt().Inform(PromptKind::Warning, "SSH", "host key changed");
    return true;
  }
};

TEST(RunLog, GlobalInfoAndErrorLinesReachTheRunLogAndStandardErrorOnceButDebugLinesDoNot) {
  TempDir dir;
  const std::string log = dir.File("run.log");
  // Standard error is captured for the whole run, so the same lines can be checked there as well.
  testing::internal::CaptureStderr();
  {
    LoggingProcessor p({"logfile=" + log});
    EXPECT_TRUE(p.Process());
    EXPECT_EQ(p.ExitCode(), kExitSuccess);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  TLog::Global().Info("after the run");  // the run's appenders are gone with its processor
  const std::string text = ReadWholeFile(log);
  // The log file and standard error must each hold every expected line exactly once, and neither
  // may hold the debug line or the line logged after the run.
  for (const std::string& out : {text, err}) {
    for (const char* line : {"] [info]\tfrom cmdline", "] [info]\tSkipped 2 rows of `t` that collide with existing keys",
                             "] [error]\tCREATE TABLE refused", "] [info]\tSSH: host key changed"})
      EXPECT_EQ(Occurrences(out, line), 1u) << line << " in\n" << out;
    EXPECT_EQ(out.find("a debug trace"), std::string::npos) << out;
    EXPECT_EQ(out.find("after the run"), std::string::npos) << out;
  }
  // Exactly four CRLF line ends, so the file holds those four lines and nothing else.
  EXPECT_EQ(Occurrences(text, "\r\n"), 4u) << text;
}

TEST_F(CmdLine, SqlFilesThatAreMissingOrFailAreReportedWithTheirStatus) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  // A directory with a script's name is reported like a missing file.
  std::filesystem::create_directory(dir_.File("folder.sql"));
  WriteWholeFile(dir_.File("unreadable.sql"), "select 1;");
  ::chmod(dir_.File("unreadable.sql").c_str(), 0);
  const bool root = ::geteuid() == 0;  // permissions do not stop root
  // A failing statement spread over several lines, with a password literal that the log must mask.
  WriteWholeFile(dir_.File("fails.sql"),
                 "select 1;\ncreate user 'vt_cmd'@'localhost'\n  IDENTIFIED BY\n 'hunter2' bogus;\nselect 2;\n");
  const std::vector<std::string> logon = {"dbf_database=" + SampleFolder(), "mysql_server=" + server.host,
                                          "mysql_port=" + std::to_string(server.port),
                                          "mysql_username=" + server.user, "mysql_password=" + server.password,
                                          "mysql_database=" + server.database};
  struct Case {
    std::string param;
    int exit;
    std::string line;
  } cases[] = {
      {"dest_sql=" + dir_.File("missing.sql"), kExitCannotRun, "[error]\tsql file: " + dir_.File("missing.sql") + " not exists."},
      {"source_sql=" + dir_.File("missing.sql"), kExitCannotRun, "[error]\tsql file: " + dir_.File("missing.sql") + " not exists."},
      {"sql=" + dir_.File("missing.sql"), kExitCannotRun, "[error]\tsql file: " + dir_.File("missing.sql") + " not exists."},
      {"dest_sql=" + dir_.File("folder.sql"), kExitCannotRun, "[error]\tsql file: " + dir_.File("folder.sql") + " not exists."},
      {"dest_sql=" + dir_.File("unreadable.sql"), root ? kExitSuccess : kExitCannotRun,
       root ? "[info]\tend execute sql." : dir_.File("unreadable.sql")},
      {"dest_sql=" + dir_.File("fails.sql"), kExitItemsFailed, "IDENTIFIED BY\r\n '***' bogus"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty log, so a match cannot come from an earlier case.
    std::filesystem::remove(dir_.File("run.log"));
    std::vector<std::string> params = logon;
    params.push_back(c.param);
    Run r = Process(params);
    EXPECT_EQ(r.exit, c.exit) << c.param << "\n" << r.log;
    EXPECT_NE(r.log.find(c.line), std::string::npos) << c.param << "\n" << r.log;
    EXPECT_EQ(r.log.find("hunter2"), std::string::npos) << "a secret reached the log:\n" << r.log;
  }
}

TEST(ScriptLogExcerpt, ShowsTheFirstLinesWithoutSecrets) {
  // With a limit of 5 the first five lines are kept, the literals after "identified by", "password
  // =" and "password(" become '***', and 7 lines minus 5 gives "(2 more lines)".
  std::string s = ScriptLogExcerpt(
      "create user a identified by 'pw1';\nset password = 'pw2';\nselect password('pw3');\nl4\nl5\nl6\nl7", 5);
  EXPECT_EQ(s,
            "create user a identified by '***';\r\nset password = '***';\r\nselect password('***');\r\nl4\r\nl5\r\n"
            "... (2 more lines)");
  // A literal on the line after its keyword, and one cut by the excerpt's end.
  EXPECT_EQ(ScriptLogExcerpt("create user a identified by\n  'pw1';\nalter user b identified by 'pw2\nstill pw2';", 3),
            "create user a identified by\r\n  '***';\r\nalter user b identified by '***\r\n... (1 more lines)");
}

}  // namespace
}  // namespace veltrastor
