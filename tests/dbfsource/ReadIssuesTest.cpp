// What the framework's reader tells about a DBF source it could not read faithfully: each
// undecodable value once (file, record and field named), however often the statements read it,
// and a file that ends before the records its header announces. Read through the real engine
// from the malformed copies of the sample tables (tests/fixtures/dbf-malformed/README.md).
#include <gtest/gtest.h>

#include "dac/DacConnection.h"
#include "dbf/source/DBFClassInit.h"
#include "dbf/source/DBFDBLogonOption.h"
#include "io/readers/FilterDataReader.h"
#include "io/readers/UniDBReader.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

std::unique_ptr<TDacConnection> OpenMalformed() {
  RegisterDbfDBClasses();
  TDBFDBLogonOption option;
  option.Database = test::FixturePath("dbf-malformed");
  auto conn = CreateDacConnection("DBF");
  option.ApplyToConnection(*conn);
  conn->Open();
  return conn;
}

// Reads every row (every value) and returns the number of rows.
int64_t ReadAll(TDataReader& r) {
  int64_t rows = 0;
  for (; r.HasRow(); r.Next(), ++rows)
    for (int i = 0; i < r.FieldCount(); ++i) r.Value(i);
  return rows;
}

void Configure(TUniDBReader& r, TDacConnection& conn, const std::string& kind, const std::string& sql) {
  r.SetConnection(&conn);
  r.ItemKind = kind;
  r.TableName = "T";
  r.SQL = sql;
}

TEST(DBFReadIssues, EachFaultOnceWithFileRecordAndField) {
  struct Case {
    const char* label;
    const char* kind;
    const char* sql;
    int64_t rows;
    int64_t invalid;
    const char* example;  // expected in the first example (after the file name)
    bool shortFile;
  } cases[] = {
      {"bad N, whole table", "Table", "select * from [BADNUM]", 39, 1,
       "BADNUM.dbf, record 3: not a number \"12abc\"", false},
      // The filter reads the value, the count statement and the row statement read it again.
      {"bad N, filtered on it", "Query", "select ORDERNO from BADNUM where ORDERNO is null or ORDERNO > 1030",
       11, 1, "BADNUM.dbf, record 3: not a number \"12abc\"", false},
      {"bad D, whole table", "Table", "select * from [BADDATE]", 39, 1,
       "BADDATE.dbf, record 2: not a date \"2024ABCD\"", false},
      {"bad D, compared twice", "Query",
       "select ORDERED, ORDERED is null from BADDATE where ORDERED is null or ORDERED >= '2024-01-01'", 39, 1,
       "BADDATE.dbf, record 2: not a date \"2024ABCD\"", false},
      {"memo past the end", "Table", "select * from [MEMOPAST]", 3, 1,
       "MEMOPAST.dbf, record 3: Memo block lies past the end of the memo file (1538 bytes) (memo block 9999",
       false},
      {"short file", "Table", "select * from [SHORT]", 36, 0, nullptr, true},
  };
  auto conn = OpenMalformed();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TUniDBReader r;
    Configure(r, *conn, c.kind, c.sql);
    r.Open();
    EXPECT_EQ(ReadAll(r), c.rows);
    TReadIssues issues = r.ReadIssues();
    EXPECT_EQ(issues.InvalidValues, c.invalid);
    EXPECT_EQ(issues.Examples.size(), static_cast<size_t>(c.invalid));
    if (c.example) {
      ASSERT_FALSE(issues.Examples.empty());
      const std::string& e = issues.Examples.front();
      EXPECT_NE(e.find(c.example), std::string::npos) << e;
      EXPECT_NE(e.find(test::FixturePath("dbf-malformed")), std::string::npos) << e;
      EXPECT_EQ(e.find('\n'), std::string::npos) << e;
    }
    EXPECT_EQ(issues.ShortFile, c.shortFile);
    if (c.shortFile) {
      EXPECT_NE(issues.ShortFileText.find("SHORT.dbf announces 40 records, the file holds 37"), std::string::npos)
          << issues.ShortFileText;
    } else {
      EXPECT_EQ(issues.ShortFileText, "");
    }
  }
}

// A query over several tables sums their issues; a wrapping reader passes them on.
TEST(DBFReadIssues, SummedOverTheTablesOfAQuery) {
  auto conn = OpenMalformed();
  TUniDBReader r;
  Configure(r, *conn, "Query",
            "select ORDERNO, ORDERED from BADNUM union all select ORDERNO, ORDERED from BADDATE "
            "union all select ORDERNO, ORDERED from SHORT");
  StringList map;
  map.Add("1");
  TPartColumnDataReader part(r, map);
  part.Open();
  EXPECT_EQ(ReadAll(part), 39 + 39 + 36);
  TReadIssues issues = part.ReadIssues();
  EXPECT_EQ(issues.InvalidValues, 2);
  ASSERT_EQ(issues.Examples.size(), 2u);
  const std::string both = issues.Examples[0] + "\n" + issues.Examples[1];
  EXPECT_NE(both.find("BADNUM.dbf, record 3: not a number"), std::string::npos) << both;
  EXPECT_NE(both.find("BADDATE.dbf, record 2: not a date"), std::string::npos) << both;
  EXPECT_TRUE(issues.ShortFile);
}

// Each Open starts afresh: the sample read before the run does not hide the run's values,
// nor does an earlier item's table show in the next item.
TEST(DBFReadIssues, EachOpenStartsAfresh) {
  auto conn = OpenMalformed();
  TUniDBReader r;
  Configure(r, *conn, "Table", "select * from [BADNUM]");
  r.OpenFirst(5);
  ReadAll(r);
  EXPECT_EQ(r.ReadIssues().InvalidValues, 1);
  r.Open();
  ReadAll(r);
  EXPECT_EQ(r.ReadIssues().InvalidValues, 1);
  r.Open();
  ReadAll(r);
  r.Close();
  EXPECT_EQ(r.ReadIssues().InvalidValues, 1) << "still there after Close, for the item's end";

  TUniDBReader shortFirst;
  Configure(shortFirst, *conn, "Table", "select * from [SHORT]");
  shortFirst.Open();
  ReadAll(shortFirst);
  EXPECT_TRUE(shortFirst.ReadIssues().ShortFile);
  shortFirst.Open();
  ReadAll(shortFirst);
  EXPECT_TRUE(shortFirst.ReadIssues().ShortFile) << "the file is still short when read again";

  TUniDBReader next;
  Configure(next, *conn, "Table", "select * from [MEMOPAST]");
  next.Open();
  ReadAll(next);
  TReadIssues issues = next.ReadIssues();
  EXPECT_EQ(issues.InvalidValues, 1);
  EXPECT_FALSE(issues.ShortFile);
}

TEST(DBFReadIssues, AnotherKindOrASoundTable) {
  RegisterDbfDBClasses();
  TDBFDBLogonOption option;
  option.Database = std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf";
  auto conn = CreateDacConnection("DBF");
  option.ApplyToConnection(*conn);
  conn->Open();
  TUniDBReader r;
  Configure(r, *conn, "Table", "select * from [ORDERS]");
  r.Open();
  EXPECT_EQ(ReadAll(r), 39);
  TReadIssues issues = r.ReadIssues();
  EXPECT_EQ(issues.InvalidValues, 0);
  EXPECT_TRUE(issues.Examples.empty());
  EXPECT_FALSE(issues.ShortFile);
  // A reader without a connection (or of a kind that counts nothing) reports nothing.
  TUniDBReader none;
  EXPECT_EQ(none.ReadIssues().InvalidValues, 0);
}

}  // namespace
}  // namespace veltrastor
