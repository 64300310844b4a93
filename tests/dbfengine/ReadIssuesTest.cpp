// What the engine could not read faithfully, as the connection and veltrastor-sql tell it: an
// undecodable value once however often a statement reads it, a file shorter than its header
// says as what it is, a type byte that is no letter by its code, and the format the file's
// version byte names. Tables: tests/fixtures/dbf-malformed (see its README.md).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/wait.h>

#include "EngineTestSupport.h"
#include "platform/Text.h"

namespace veltrastor {
namespace {

std::string Malformed() { return test::FixturePath("dbf-malformed"); }

// Runs every row of the statement, reading each value.
void RunAll(TDacConnection& c, const std::string& sql) {
  auto q = c.NewQuery();
  q->SetSQL(sql);
  q->Open();
  while (q->Next())
    for (int i = 0; i < q->FieldCount(); ++i) q->AsStringView(i);
  q->Close();
}

TEST(DBFEngineReadIssues, AValueIsCountedOnceHoweverOftenItIsRead) {
  struct Case {
    const char* sql;
    const char* message;  // after the file's folder
  } cases[] = {
      // pushed-down term, then the column
      {"SELECT ORDERNO FROM BADNUM WHERE ORDERNO <> 5", "/BADNUM.dbf, record 3: not a number \"12abc\""},
      {"SELECT ORDERNO, ORDERNO + 1 FROM BADNUM WHERE ORDERNO IS NULL OR ORDERNO > 0",
       "/BADNUM.dbf, record 3: not a number \"12abc\""},
      {"SELECT DTOS(ORDERED), ORDERED FROM BADDATE WHERE ORDERED IS NULL OR ORDERED > '2000-01-01'",
       "/BADDATE.dbf, record 2: not a date \"2024ABCD\""},
      // a self-join reads the table through two file objects
      {"SELECT a.REMARK, b.REMARK FROM MEMOPAST a, MEMOPAST b WHERE a.SUPPID = b.SUPPID",
       "/MEMOPAST.dbf, record 3: Memo block lies past the end of the memo file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    auto conn = test::Connect(Malformed(), {{"IgnoreDataErrors", "True"}});
    RunAll(*conn, c.sql);
    RunAll(*conn, c.sql);  // a second statement in the same reading counts nothing new
    TDBFReadSummary issues = conn->ReadIssues();
    EXPECT_EQ(issues.invalidValues, 1u);
    EXPECT_EQ(conn->DataWarningCount(), 1u);
    ASSERT_EQ(issues.messages.size(), 1u);
    EXPECT_NE(issues.messages[0].find(c.message), std::string::npos) << issues.messages[0];
    EXPECT_TRUE(issues.shortFiles.empty());
    // A new reading counts the value again, once.
    conn->ResetReadIssues();
    EXPECT_EQ(conn->ReadIssues().invalidValues, 0u);
    RunAll(*conn, c.sql);
    EXPECT_EQ(conn->ReadIssues().invalidValues, 1u);
  }
}

TEST(DBFEngineReadIssues, AShortFileIsNoInvalidValue) {
  auto conn = test::Connect(Malformed(), {{"IgnoreDataErrors", "True"}});
  EXPECT_EQ(test::Scalar(*conn, "SELECT count(*) FROM SHORT"), "36");
  TDBFReadSummary issues = conn->ReadIssues();
  EXPECT_EQ(issues.invalidValues, 0u);
  EXPECT_TRUE(issues.messages.empty());
  ASSERT_EQ(issues.shortFiles.size(), 1u);
  EXPECT_EQ(issues.shortFiles[0],
            "The header of " + Malformed() + "/SHORT.dbf announces 40 records, the file holds 37");
  // Only the tables read since the reset are reported.
  conn->ResetReadIssues();
  RunAll(*conn, "SELECT * FROM BADDATE");
  issues = conn->ReadIssues();
  EXPECT_TRUE(issues.shortFiles.empty());
  EXPECT_EQ(issues.invalidValues, 1u);
}

#ifdef VELTRASTOR_SQL_TOOL
// Runs veltrastor-sql on the malformed folder; its standard error and exit status.
std::pair<std::string, int> RunTool(const std::string& sql) {
  return test::RunCommand("'" + std::string(VELTRASTOR_SQL_TOOL) + "' '" + Malformed() + "' \"" + sql +
                          "\" 2>&1 >/dev/null");
}

TEST(DBFEngineReadIssues, QueryToolMessages) {
  const std::string dir = Malformed();
  struct Case {
    const char* sql;
    int status;
    std::string stderrText;
  } cases[] = {
      {"SELECT * FROM SHORT", 0,
       "veltrastor-sql: The header of " + dir + "/SHORT.dbf announces 40 records, the file holds 37\n"},
      {"SELECT * FROM NULTYPE", 1,
       "veltrastor-sql: Type 0x00 of the field \"STATUS\" is not allowed for a table of type dfdBaseIII (" + dir +
           "/NULTYPE.dbf).\n"},
      {"SELECT ORDERNO FROM BADNUM WHERE ORDERNO IS NULL OR ORDERNO > 1", 0,
       "veltrastor-sql: 1 invalid value(s) read as NULL\n"
       "  Invalid data for the field \"ORDERNO\" in " + dir + "/BADNUM.dbf, record 3: not a number \"12abc\"\n"},
  };
  for (const auto& c : cases) {
    auto [err, status] = RunTool(c.sql);
    EXPECT_EQ(status, c.status) << c.sql;
    EXPECT_EQ(err, c.stderrText) << c.sql;
  }
}
#endif

}  // namespace
}  // namespace veltrastor
