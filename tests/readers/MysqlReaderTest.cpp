// The reader over a MySQL table or query, against the private test server: canonical text of
// every type, NULL versus empty text, counts (and a count that cannot be made), the sample,
// and the row and column adapters over a real reader.
#include <gtest/gtest.h>

#include "app/Log.h"
#include "app/MemoryLogAppender.h"
#include "dac/DacConnection.h"
#include "dac/MysqlConnection.h"
#include "db/MysqlClassInit.h"
#include "io/readers/FilterDataReader.h"
#include "io/readers/LobConvertOptions.h"
#include "io/readers/UniDBReader.h"
#include "platform/Errors.h"
#include "support/MysqlTestSupport.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

using test::TempDir;

// The MySQL classes are registered before the connection to the test server is opened.
std::unique_ptr<TDacConnection> Connect(const test::MysqlServer& s) {
  RegisterMysqlDBClasses();
  return test::OpenTestMysql(s);
}

// Reads from the current row to the end, one row of texts per record. NULL is marked "<null>" so
// it can be told apart from empty text.
std::vector<std::vector<std::string>> ReadAll(TDataReader& r, bool markNull = true) {
  std::vector<std::vector<std::string>> rows;
  while (r.HasRow()) {
    std::vector<std::string> row;
    for (int i = 0; i < r.FieldCount(); ++i)
      row.push_back(markNull && r.IsNull(i) ? "<null>" : std::string(r.FilteredValue(i)));
    rows.push_back(row);
    r.Next();
  }
  return rows;
}

// Each test gets a fresh rd_types table with three rows: range extremes, minimums and empty
// values, and all NULLs.
class MysqlReader : public testing::Test {
 protected:
  void SetUp() override {
    VELTRASTOR_REQUIRE_MYSQL(server);
    conn_ = Connect(server);
    conn_->ExecSQL("drop table if exists rd_types");
    conn_->ExecSQL(
        "create table rd_types (id int primary key, i bigint, d decimal(30,10), f double,"
        " c varchar(20), t mediumtext, b blob, fb binary(2), vb varbinary(4), dt date,"
        " ts datetime, tm time, tf datetime(3), l boolean, y year)");
    conn_->ExecSQL(
        "insert into rd_types values"
        " (1, -9223372036854775808, 12345678901234567890.0123456789, 0.1, 'caf\xC3\xA9', 'memo',"
        "  x'00ff10', x'0aff', x'0102', '2023-05-07', '2023-05-07 13:45:00', '23:59:59',"
        "  '2023-05-07 13:45:00.125', true, 2024),"
        " (2, 9223372036854775807, -0.0000000001, -1.5e300, '', '', '', x'0000', x'', '1000-01-01',"
        "  '9999-12-31 23:59:59', '-838:59:59', '1000-01-01 00:00:00.000', false, 1901),"
        " (3, null, null, null, null, null, null, null, null, null, null, null, null, null, null)");
  }
  void TearDown() override {
    if (conn_) conn_->ExecSQL("drop table if exists rd_types");
  }
  // Builds an unopened reader for the statement. The kind chooses a table or a query.
  std::unique_ptr<TUniDBReader> Reader(const std::string& sql, const std::string& kind = "Query") {
    auto r = std::make_unique<TUniDBReader>();
    r->SetConnection(conn_.get());
    r->ItemKind = kind;
    r->SQL = sql;
    r->TableName = "rd_types";
    return r;
  }
  std::unique_ptr<TDacConnection> conn_;
};

// Row positions start at 1, so the index is 4 after three rows. A blob comes as raw bytes, binary
// and varbinary as upper-case hex, and a boolean as 1 or 0. A datetime(3) shows .125 but drops
// .000.
TEST_F(MysqlReader, EveryTypeReadsAsCanonicalText) {
  auto r = Reader("select * from rd_types order by id");
  r->Open();
  EXPECT_EQ(r->RecordCount(), 3);
  EXPECT_EQ(r->FieldCount(), 15);
  EXPECT_EQ(r->FieldName(12), "tf");
  EXPECT_EQ(r->CurrentIndex(), 1);
  auto rows = ReadAll(*r);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{
                         "1", "-9223372036854775808", "12345678901234567890.0123456789", "0.1",
                         "caf\xC3\xA9", "memo", std::string("\x00\xff\x10", 3), "0AFF", "0102",
                         "2023-05-07", "2023-05-07 13:45:00", "23:59:59", "2023-05-07 13:45:00.125",
                         "1", "2024"}));
  EXPECT_EQ(rows[1], (std::vector<std::string>{
                         "2", "9223372036854775807", "-0.0000000001", "-1.5e300", "", "", "", "0000",
                         "", "1000-01-01", "9999-12-31 23:59:59", "-838:59:59",
                         "1000-01-01 00:00:00", "0", "1901"}));
  // Starts at 1 to skip the id, which is never NULL.
  for (size_t i = 1; i < rows[2].size(); ++i) EXPECT_EQ(rows[2][i], "<null>") << i;
  EXPECT_EQ(r->CurrentIndex(), 4);
  r->Close();
  EXPECT_EQ(r->FieldCount(), 0);
}

// A 200,000-character text that starts with a quote is passed as a parameter and must come back
// whole and unchanged.
TEST_F(MysqlReader, LargeTextsArriveWhole) {
  std::string big(200000, 'x');
  big[0] = '\'';
  TDacParams p;
  p["t"] = TDacValue::Text(big);
  conn_->ExecSQL("update rd_types set t = :t where id = 1", p);
  auto r = Reader("select t from rd_types where id = 1");
  r->Open();
  ASSERT_TRUE(r->HasRow());
  EXPECT_EQ(r->Value(0), big);
}

// Every statement in the script runs, and the reader counts and reads only the last result.
TEST_F(MysqlReader, AScriptRunsItsStatementsAndReadsTheLastResult) {
  auto r = Reader("set @lim = 2; select id from rd_types where id <= @lim order by id");
  r->Open();
  EXPECT_EQ(r->RecordCount(), 2);
  EXPECT_EQ(ReadAll(*r), (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));
}

// The count wraps the statement as "select count(1) from (...) a". For a SHOW statement that
// fails, the failure is logged and the count is -1 rather than 0. The appender is removed right
// after Open so only Open's output is checked.
TEST_F(MysqlReader, ACountThatCannotBeMadeIsUnknownNotZero) {
  TMemoryLogAppender log;
  TLog::Global().AddAppender(&log);
  auto r = Reader("show tables like 'rd_types'");
  r->Open();
  TLog::Global().RemoveAppender(&log);
  EXPECT_EQ(r->RecordCount(), -1);
  EXPECT_NE(log.GetText().find("count query error: select count(1) from (show tables like 'rd_types') a"),
            std::string::npos);
  EXPECT_EQ(ReadAll(*r).size(), 1u);  // the rows are still read
}

// A failing statement is logged at error level to the "cmdline" logger with its SQL, then raised
// as DatabaseError.
TEST_F(MysqlReader, AFailingStatementIsLoggedForTheRunAndRaised) {
  TMemoryLogAppender cmd;
  cmd.SetErrorLevel();
  TLog::GetLogger("cmdline").AddAppender(&cmd);
  auto r = Reader("select nope from rd_types");
  EXPECT_THROW(r->Open(), DatabaseError);
  TLog::GetLogger("cmdline").RemoveAppender(&cmd);
  EXPECT_NE(cmd.GetText().find("Run sql error: "), std::string::npos);
  EXPECT_NE(cmd.GetText().find("select nope from rd_types"), std::string::npos);
}

// OpenFirst(2) reads two rows, but the count still covers the whole statement. A later Open reads
// every row.
TEST_F(MysqlReader, TheSampleReadsFirstRowsButKeepsTheWholeStatement) {
  auto r = Reader("select id from rd_types order by id", "Table");
  r->OpenFirst(2);
  EXPECT_EQ(r->RecordCount(), 3);
  EXPECT_EQ(ReadAll(*r).size(), 2u);
  r->Close();
  r->Open();  // the conversion afterwards reads every row
  EXPECT_EQ(ReadAll(*r).size(), 3u);
}

// Before Open there is no query, and GotoIndex throws "Query is nil".
TEST_F(MysqlReader, GotoIndexChecksTheQuery) {
  auto r = Reader("select id from rd_types order by id");
  try {
    r->GotoIndex(1);  // before Open: no query, but the index is 0, not 1
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Query is nil");
  }
  r->Open();
  r->GotoIndex(3);
  EXPECT_EQ(r->CurrentIndex(), 3);
  EXPECT_EQ(r->Value(0), "3");
}

// Inserting ids 4 to 12 makes 12 rows. The window count is min(limit, 12 − start + 1), clamped at
// 0. For example start 11, limit 5 gives 2, start 13 gives 0, and limit 0 gives 0.
TEST_F(MysqlReader, RowWindowOverARealReader) {
  for (int i = 4; i <= 12; ++i) conn_->ExecSQL("insert into rd_types (id) values (" + std::to_string(i) + ")");
  struct Case {
    int64_t start, limit, count;
    std::vector<std::string> ids;
  } cases[] = {
      {11, 5, 2, {"11", "12"}},
      {1, 5, 5, {"1", "2", "3", "4", "5"}},
      {13, 5, 0, {}},
      {3, 0, 0, {}},
  };
  for (const auto& c : cases) {
    auto inner = Reader("select id from rd_types order by id");
    TPartRowDataReader window(*inner, c.limit, c.start);
    window.Open();
    EXPECT_EQ(window.RecordCount(), c.count) << c.start;
    // Moves to the first row only when the window has one.
    if (window.RecordCount() > 0) window.GotoIndex(1);
    std::vector<std::string> ids;
    // The loop also stops once the index passes the window's count.
    while (window.HasRow() && window.CurrentIndex() <= window.RecordCount()) {
      ids.emplace_back(window.Value(0));
      window.Next();
    }
    EXPECT_EQ(ids, c.ids) << c.start;
  }
}

// A count the inner reader cannot make stays -1 through the window.
TEST_F(MysqlReader, RowWindowOverAnUnknownCountStaysUnknownAndEndsItself) {
  auto inner = Reader("show tables like 'rd_%'");
  TPartRowDataReader window(*inner, 0, 1);
  window.Open();
  EXPECT_EQ(window.RecordCount(), -1);
  EXPECT_FALSE(window.HasRow());  // a limit of 0 rows reads none
}

// Each map entry is an inner column index. "-1" adds a column with an empty name whose value is
// empty and NULL. An entry that is not a number throws when the reader is built. DescribeText
// names the outer class with the inner reader's class below it.
TEST_F(MysqlReader, ColumnMapReordersAndAddsEmptyColumns) {
  auto inner = Reader("select id, c, dt from rd_types order by id");
  StringList map(std::vector<std::string>{"2", "0", "-1"});
  TPartColumnDataReaderAdapter adapter;
  TPartColumnDataReader& cols = adapter.Make(*inner, map);
  cols.Open();
  EXPECT_EQ(cols.FieldCount(), 3);
  EXPECT_EQ(cols.FieldName(0), "dt");
  EXPECT_EQ(cols.FieldName(2), "");
  EXPECT_EQ(cols.Value(0), "2023-05-07");
  EXPECT_EQ(cols.Value(1), "1");
  EXPECT_EQ(cols.Value(2), "");
  EXPECT_TRUE(cols.IsNull(2));
  EXPECT_NE(cols.DescribeText().find("FilterDataReader class TPartColumnDataReader\r\n DataReader class TUniDBReader"),
            std::string::npos);
  EXPECT_THROW(TPartColumnDataReader(*inner, StringList(std::vector<std::string>{"x"})), Error);
}

// With ToSeparateFile set, a large-object column's value becomes the path of a file holding its
// raw bytes. The path is built from an eight-digit folder, an eight-digit file number and the
// column name.
TEST_F(MysqlReader, BlobsGoToSeparateFilesWhenAsked) {
  TempDir dir;
  TBlobUnloadOptions lob;
  lob.ToSeparateFile = true;
  lob.FolderRoot = dir.Path().string();
  lob.FolderFileCount = 1;
  auto r = Reader("select id, b from rd_types where id = 1");
  r->LobOptions = &lob;
  r->Open();
  std::string path(r->FilteredValue(1));
  EXPECT_EQ(path, dir.Path().string() + "/00000001/00000001.b.blob");
  EXPECT_EQ(test::ReadWholeFile(path), std::string("\x00\xff\x10", 3));
  EXPECT_EQ(r->FilteredValue(0), "1");  // not a large object
}

// The caption is "From <kind>: " followed by schema.table or the SQL. A 300-character statement is
// shortened to its first 40 and last 20 characters around "   ......   ", while 256 characters are
// kept whole. The bad-row file goes under Documents/Veltrastor as the lower-cased table name plus
// "_bad.csv".
TEST(DBReader, CaptionsAndBadFileNames) {
  TUniDBReader r;
  r.ItemKind = "Table";
  r.TableName = "CUSTOMER";
  EXPECT_EQ(r.Caption(), "From Table: CUSTOMER");
  r.SchemaName = "shop";
  EXPECT_EQ(r.Caption(), "From Table: shop.CUSTOMER");
  r.ItemKind = "Query";
  r.SQL = std::string(40, 'a') + std::string(240, 'b') + std::string(20, 'c');
  EXPECT_EQ(r.Caption(), "From Query: " + std::string(40, 'a') + "   ......   " + std::string(20, 'c'));
  r.SQL = std::string(256, 'q');
  EXPECT_EQ(r.Caption(), "From Query: " + r.SQL);
  TempDir dir;
  test::ScopedEnv home("HOME", dir.Path().string());
  test::ScopedEnv xdg("XDG_CONFIG_HOME", dir.File("cfg"));
  EXPECT_EQ(r.BadFileName(), dir.Path().string() + "/Documents/Veltrastor/customer_bad.csv");
  EXPECT_EQ(r.PositionText(), " Row 0");
}

}  // namespace
}  // namespace veltrastor
