// The unattended run's command line against real databases: which side logs on from
// parameters, logon from a session file's sections, SQL script files, workspaces, and what
// reaches the run's log.
#include <gtest/gtest.h>

#include "app/DBConvertCmdLineProcessor.h"
#include "app/Log.h"
#include "app/Veltrastor.h"
#include "dac/DacConnection.h"
#include "db/DBObjectFactory.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

using test::ReadWholeFile;
using test::TempDir;
using test::WriteWholeFile;

std::string SampleFolder() { return std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf"; }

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
  std::string TargetSection(const test::MysqlServer& s, const std::string& password) {
    return "[TargetDB]\r\nServer=" + s.host + "\r\nPort=" + std::to_string(s.port) + "\r\nUsername=" + s.user +
           "\r\nPassword=" + password + "\r\nDatabase=" + s.database + "\r\n";
  }
  TempDir dir_;
  std::unique_ptr<TDBObjectFactory> source_, dest_;
};

TEST_F(CmdLine, EachSideDecidesFromItsOwnParameterNames) {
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
    TDBConvertCmdLineProcessor p(c.params, nullptr, nullptr);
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
  WriteWholeFile(dir_.File("t.sql"),
                 "drop table if exists cmd_t;\ncreate user if not exists 'x'@'localhost' identified by 'Top-Secret';\n"
                 "create table cmd_t (a int);\ninsert into cmd_t values (1),(2);\n");
  Run r = Process({"dest_sql=" + dir_.File("t.sql"), "dbf_database=" + SampleFolder(), "mysql_server=" + server.host,
                   "mysql_port=" + std::to_string(server.port), "mysql_username=" + server.user,
                   "mysql_password=" + server.password, "mysql_database=" + server.database});
  EXPECT_EQ(r.exit, kExitSuccess) << r.log;
  EXPECT_NE(r.log.find("[info]\tstart execute sql."), std::string::npos);
  EXPECT_NE(r.log.find("[info]\tend execute sql."), std::string::npos);
  EXPECT_EQ(r.log.find("Top-Secret"), std::string::npos) << "a secret reached the log";
  auto q = dest_->GetConnection().NewQuery();
  q->SetSQL("select count(*) from cmd_t");
  q->Open();
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->AsInt64(0), 2);
}

TEST_F(CmdLine, AWrongPasswordFailsTheLogonAndNamesTheDatabase) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  std::string session = dir_.File("s.uld");
  WriteWholeFile(session, "[SourceDB]\r\nDatabase=" + SampleFolder() + "\r\n" + TargetSection(server, "wrong"));
  Run r = Process({"session=" + session});
  EXPECT_EQ(r.exit, kExitCannotRun);
  EXPECT_NE(r.log.find("Can not via ini login database " + server.database + "."), std::string::npos) << r.log;
}

TEST_F(CmdLine, AWorkspaceReportsMissingSessionsAndGoesOn) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  std::string good = dir_.File("good.txt");  // logs on, but is not a session file name
  WriteWholeFile(good, "[SourceDB]\r\nDatabase=" + SampleFolder() + "\r\n" + TargetSection(server, server.password));
  WriteWholeFile(dir_.File("ws.txt"), dir_.File("missing.uld") + "\r\n" + good + "\r\n");
  Run r = Process({"Workspace=" + dir_.File("ws.txt")});
  EXPECT_EQ(r.exit, kExitItemsFailed);
  size_t missing = r.log.find("[error]\tsession file: " + dir_.File("missing.uld") + " not exists.");
  size_t invalid = r.log.find("[error]\tinvalid session file: " + good);
  EXPECT_NE(missing, std::string::npos) << r.log;
  EXPECT_NE(invalid, std::string::npos) << r.log;
  EXPECT_LT(missing, invalid);  // in file order
  Run none = Process({"workspace=" + dir_.File("nope.txt")});
  EXPECT_NE(none.log.find("workspace file: " + dir_.File("nope.txt") + " not exists."), std::string::npos);
}

TEST(ScriptLogExcerpt, ShowsTheFirstLinesWithoutSecrets) {
  std::string s = ScriptLogExcerpt(
      "create user a identified by 'pw1';\nset password = 'pw2';\nselect password('pw3');\nl4\nl5\nl6\nl7", 5);
  EXPECT_EQ(s,
            "create user a identified by '***';\r\nset password = '***';\r\nselect password('***');\r\nl4\r\nl5\r\n"
            "... (2 more lines)");
}

}  // namespace
}  // namespace veltrastor
