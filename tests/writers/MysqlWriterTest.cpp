// The MySQL writer and its executors against the private test server (strict mode): every
// write mode writes exactly the expected rows, duplicates are skipped and counted, rows the
// server would alter are rejected with their values (also in the final batch), statements are
// capped by rows and bytes, a lost connection replays what was not committed. The same cases
// run for every executor.
#include <gtest/gtest.h>

#include <map>

#include "writers/MysqlWriterFixture.h"

namespace veltrastor {
namespace {

using test::Big;
using test::kNull;
using test::kNullIn;
using test::Row;
using test::RunResult;

class MysqlWriterTest : public testing::TestWithParam<std::string>, protected test::MysqlWriterFixture {
 protected:
  void SetUp() override { SetUpServer(); }
  void TearDown() override { TearDownServer(); }

  // Starts `w` on the structure with that executor, as the row loop starts a writer.
  void StartWriter(TMysqlWriter& w, TDBTableStruct& s, const std::string& executor, TWriteLimits limits = {}) {
    w.SetTableStruct(&s);
    w.SetConnection(conn_.get());
    w.SetExecutorOverride(executor);
    w.SetWriteLimits(limits);
    w.BeforeWork();
  }
};

const std::vector<std::string> kAllExecutors = {"values_array", "one_by_one", "batch_operate", "loader"};

TEST_P(MysqlWriterTest, AppendWritesEveryValueExactly) {
  Create(
      "id int primary key, name varchar(100), amount decimal(30,4), big bigint, d date, dt datetime,"
      " note mediumtext, flag tinyint, f double");
  const std::string nul("a\0b", 3);
  const std::string big64k = Big(65536, 'k');
  std::vector<Row> rows = {
      {"1", "O'Brien", "12345678901234567890.1234", "9223372036854775807", "1000-01-01", "9999-12-31 23:59:59", "plain", "1", "1.5"},
      {"2", "back\\slash \"dq\"", "-0.0001", "-9223372036854775808", "9999-12-31", "1000-01-01 00:00:00", nul, "0", "-2e10"},
      {"3", "emoji \xF0\x9F\x98\x80 caf\xC3\xA9", "(1,234.50)", "42", "2024-02-29", "2024-02-29 12:00:00", big64k, "true", "0"},
      {"4", ":p_name_0 ') ,\r\n (9,'x') values", "", "", "1900-01-01", "0000-00-00 00:00:00.0", "line1\r\nline2\ttab", "", ""},
      {"5", "null", "null", "N/A", "", "null", "NULL", "false", "nan"},
  };
  auto s = Struct("Append", {});
  RunResult r = RunRows(*s, rows, GetParam());
  EXPECT_TRUE(r.rowErrors.empty()) << r.rowErrors.front();
  EXPECT_TRUE(r.batchErrors.empty()) << r.batchErrors.front();
  EXPECT_EQ(r.counts.Written, 5);
  EXPECT_EQ(r.counts.Skipped, 0);
  auto got = Select("select id,name,amount,big,d,dt,note,flag,f from wt order by id");
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], (Row{"1", "O'Brien", "12345678901234567890.1234", "9223372036854775807", "1000-01-01",
                         "9999-12-31 23:59:59", "plain", "1", "1.5"}));
  EXPECT_EQ(got[1], (Row{"2", "back\\slash \"dq\"", "-0.0001", "-9223372036854775808", "9999-12-31",
                         "1000-01-01 00:00:00", nul, "0", "-20000000000"}));
  EXPECT_EQ(got[2], (Row{"3", "emoji \xF0\x9F\x98\x80 caf\xC3\xA9", "1234.5000", "42", "2024-02-29", "2024-02-29 12:00:00",
                         big64k, "1", "0"}));
  // A value holding a parameter name, quotes and the batch separator stays data; the dates
  // that stand for "no date" are NULL.
  EXPECT_EQ(got[3], (Row{"4", ":p_name_0 ') ,\r\n (9,'x') values", kNull, kNull, kNull, kNull, "line1\r\nline2\ttab",
                         kNull, kNull}));
  // "null" (lower case) is NULL, "NULL" is text.
  EXPECT_EQ(got[4], (Row{"5", kNull, kNull, kNull, kNull, kNull, "NULL", "0", kNull}));
}

TEST_P(MysqlWriterTest, ASourceNullStaysNullAndAnEmptyTextStaysEmpty) {
  Create("id int primary key, name varchar(20), note mediumtext, d date, n int");
  std::vector<Row> rows = {{"1", kNullIn, kNullIn, kNullIn, kNullIn}, {"2", "", "", "", ""}};
  auto s = Struct("Append", {});
  RunResult r = RunRows(*s, rows, GetParam());
  EXPECT_TRUE(r.rowErrors.empty()) << r.rowErrors.front();
  auto got = Select("select id,name,note,d,n from wt order by id");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (Row{"1", kNull, kNull, kNull, kNull}));
  EXPECT_EQ(got[1], (Row{"2", "", "", kNull, kNull}));  // empty dates and numbers are no value
}

TEST_P(MysqlWriterTest, DuplicatesAreSkippedAndCountedNotErrors) {
  Create("id int primary key, name varchar(20)");
  conn_->ExecSQL("insert into wt values (2,'old2'),(5,'old5')");
  std::vector<Row> rows;
  for (int i = 1; i <= 10; ++i) rows.push_back({IntToStr(i), "new" + IntToStr(i)});
  rows.push_back({"7", "again"});  // collides with a row of the same run
  auto s = Struct("Append", {});
  RunResult r = RunRows(*s, rows, GetParam());
  EXPECT_TRUE(r.rowErrors.empty()) << r.rowErrors.front();
  EXPECT_TRUE(r.batchErrors.empty()) << r.batchErrors.front();
  EXPECT_TRUE(r.rejected.empty());
  EXPECT_EQ(r.counts.Written, 8);
  EXPECT_EQ(r.counts.Skipped, 3);
  auto got = Select("select id,name from wt order by id");
  ASSERT_EQ(got.size(), 10u);
  EXPECT_EQ(got[1], (Row{"2", "old2"}));
  EXPECT_EQ(got[4], (Row{"5", "old5"}));
  EXPECT_EQ(got[6], (Row{"7", "new7"}));
}

TEST_P(MysqlWriterTest, RowsTheServerWouldAlterAreRejectedWithTheirValuesIncludingTheFinalBatch) {
  Create("id int primary key, code varchar(5), n smallint, d date");
  std::vector<Row> rows;
  for (int i = 1; i <= 25; ++i) rows.push_back({IntToStr(i), "c" + IntToStr(i), IntToStr(i), "2024-01-01"});
  rows[3][1] = "toolongcode";    // row 4: truncated
  rows[11][2] = "99999";         // row 12: out of range
  rows[23][1] = "abcdefgh";      // row 24: in the final, partial batch
  rows[24][3] = "2024-02-30";    // row 25: no such date
  auto s = Struct("Append", {});
  RunResult r = RunRows(*s, rows, GetParam(), TWriteLimits{10, 0});
  EXPECT_TRUE(r.rowErrors.empty() || GetParam() == "one_by_one") << r.rowErrors.front();
  std::vector<int64_t> rejectedRows;
  for (const auto& x : r.rejected) rejectedRows.push_back(x.Row + 1);
  if (GetParam() == "one_by_one") {
    // Row by row, each refused row fails on its own (the row loop writes its source row).
    EXPECT_EQ(r.rowErrors.size(), 4u);
    EXPECT_TRUE(r.rejected.empty());
  } else {
    EXPECT_EQ(rejectedRows, (std::vector<int64_t>{4, 12, 24, 25}));
    ASSERT_EQ(r.rejected.size(), 4u);
    EXPECT_EQ(r.rejected[0].Values, (Row{"4", "toolongcode", "4", "2024-01-01"}));
    EXPECT_EQ(r.rejected[0].ValueList, "4,'toolongcode',4,'2024-01-01'");
    EXPECT_NE(r.rejected[2].Message.find("code"), std::string::npos) << r.rejected[2].Message;
    EXPECT_FALSE(r.batchErrors.empty());
  }
  EXPECT_EQ(r.counts.Written, 21);
  EXPECT_EQ(r.counts.Rejected, 4);
  auto got = Select("select id from wt where id in (4,12,24,25)");
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(Select("select count(*) from wt")[0][0], "21");
}

TEST_P(MysqlWriterTest, ANumberFieldHoldingTextFailsOnlyItsRowBeforeTheServerSeesIt) {
  Create("id int primary key, n int");
  auto s = Struct("Append", {});
  std::vector<Row> rows = {{"1", "10"}, {"2", "abc"}, {"3", "1e3"}, {"4", "0) ; drop table wt; --"}};
  RunResult r = RunRows(*s, rows, GetParam());
  ASSERT_EQ(r.rowErrors.size(), 2u);
  EXPECT_EQ(r.rowErrors[0], "Row 2, table `vt_test`.`wt`: Field n: 'abc' is not a number");
  EXPECT_EQ(Select("select id,n from wt order by id"), (std::vector<Row>{{"1", "10"}, {"3", "1000"}}));
}

TEST_P(MysqlWriterTest, UpdateChangesOnlyTheKeyedRows) {
  Create("id int primary key, name varchar(20), qty decimal(10,2)");
  conn_->ExecSQL("insert into wt values (1,'a',1),(2,'b',2),(3,'c',3)");
  auto s = Struct("Update", {"name", "id", "qty"}, "id");
  RunResult r = RunRows(*s, {{"B", "2", "20.5"}, {"C", "3", "30"}, {"Z", "9", "1"}}, GetParam());
  EXPECT_TRUE(r.rowErrors.empty()) << r.rowErrors.front();
  EXPECT_EQ(Select("select id,name,qty from wt order by id"),
            (std::vector<Row>{{"1", "a", "1.00"}, {"2", "B", "20.50"}, {"3", "C", "30.00"}}));
}

TEST_P(MysqlWriterTest, UpsertInsertsNewRowsAndUpdatesExistingOnes) {
  Create("id int primary key, name varchar(20), d datetime");
  conn_->ExecSQL("insert into wt values (1,'a',null),(2,'b',null)");
  auto s = Struct("Upsert", {"id", "name", "d"}, "id");
  RunResult r = RunRows(*s, {{"2", "B", "2024-05-06 07:08:09"}, {"3", "c", ""}, {"1", "A", "1900-01-01"}}, GetParam());
  EXPECT_TRUE(r.rowErrors.empty()) << r.rowErrors.front();
  EXPECT_TRUE(r.batchErrors.empty()) << r.batchErrors.front();
  EXPECT_EQ(Select("select id,name,d from wt order by id"),
            (std::vector<Row>{{"1", "A", kNull}, {"2", "B", "2024-05-06 07:08:09"}, {"3", "c", kNull}}));
}

TEST_P(MysqlWriterTest, ReplaceEmptiesTheTableFirst) {
  Create("id int primary key, name varchar(20)");
  conn_->ExecSQL("insert into wt values (1,'old'),(7,'old')");
  auto s = Struct("Replace", {});
  RunResult r = RunRows(*s, {{"1", "new"}, {"2", "two"}}, GetParam());
  EXPECT_EQ(Select("select id,name from wt order by id"), (std::vector<Row>{{"1", "new"}, {"2", "two"}}));
  EXPECT_EQ(r.counts.Written, 2);
}

TEST_P(MysqlWriterTest, BlobsKeepEveryByte) {
  Create("id int primary key, b longblob");
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  bytes += std::string("\0\0'\\", 4);
  auto s = Struct("Append", {});
  RunResult r = RunRows(*s, {{"1", bytes}, {"2", ""}}, GetParam());
  EXPECT_TRUE(r.rowErrors.empty()) << r.rowErrors.front();
  auto got = Select("select id,b from wt order by id");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0][1], bytes);
  EXPECT_EQ(got[1][1], "");
}

INSTANTIATE_TEST_SUITE_P(Executors, MysqlWriterTest, testing::ValuesIn(kAllExecutors),
                         [](const auto& info) { return info.param; });

// -----------------------------------------------------------------------------------------
// Cases that concern one executor or the writer's choices.

class MysqlWriterOnce : public MysqlWriterTest {};

// The automatic choice for Append and Replace: LOAD DATA LOCAL where the connection allows it
// (without blobs), else array binding where the server has bulk execution (the test server is
// MariaDB); Update and Upsert row by row. The path taken is named.
TEST_F(MysqlWriterOnce, TheAutomaticChoiceTakesTheFastestPathAndNamesIt) {
  Create("id int primary key, name varchar(20), b blob");
  auto plain = CreateDacConnection("MySQL");
  ApplyTestServer(*plain, server_);
  plain->Open();
  ASSERT_TRUE(dynamic_cast<TMysqlConnection&>(*conn_).SupportsBulkExecution());
  ASSERT_TRUE(dynamic_cast<TMysqlConnection&>(*conn_).AllowsLocalInfile());
  ASSERT_FALSE(dynamic_cast<TMysqlConnection&>(*plain).AllowsLocalInfile());
  struct Case {
    std::string mode;
    std::vector<std::string> fields;
    bool localInfile;
    std::string executor;
  } cases[] = {
      {"Append", {"id", "name"}, true, "loader"},
      {"Replace", {"id", "name"}, true, "loader"},
      {"Append", {"id", "b"}, true, "batch_operate"},
      {"Update", {"id", "name"}, true, "one_by_one"},
      {"Upsert", {"id", "name"}, true, "one_by_one"},
      {"Append", {"id", "name"}, false, "batch_operate"},
      {"Replace", {"id", "b"}, false, "batch_operate"},
  };
  for (const auto& c : cases) {
    auto s = Struct(c.mode, c.fields, "id");
    TMysqlWriter w;
    w.SetTableStruct(s.get());
    w.SetConnection(c.localInfile ? conn_.get() : plain.get());
    w.BeforeWork();
    EXPECT_EQ(w.Executor()->Name(), c.executor) << c.mode << " " << c.localInfile;
    EXPECT_EQ(w.IsBatchWriter(), c.executor != "one_by_one") << c.mode;
    EXPECT_EQ(w.WritePath().rfind(c.executor + " (", 0), 0u) << w.WritePath();
    w.AfterWork();
  }
}

TEST_F(MysqlWriterOnce, StatementsAreCappedByRowsAndStartWithInsertIgnore) {
  Create("id int primary key, name varchar(20)");
  std::vector<std::string> log;
  conn_->SetStatementLog([&](std::string_view sql) { log.emplace_back(sql); });
  std::vector<Row> rows;
  for (int i = 1; i <= 250; ++i) rows.push_back({IntToStr(i), "n"});
  auto s = Struct("Append", {});
  RunResult r = RunRows(*s, rows, "values_array", TWriteLimits{100, 0});
  conn_->SetStatementLog(nullptr);
  std::vector<size_t> batchRows;
  for (const auto& sql : log)
    if (sql.rfind("insert ignore into `vt_test`.`wt` (`id`,`name`) \r\n  values\r\n (", 0) == 0) {
      size_t n = 0;
      for (size_t p = sql.find("\r\n ("); p != std::string::npos; p = sql.find("\r\n (", p + 1)) ++n;
      batchRows.push_back(n);
      // Each row is "CR LF, blank, (literals), blank, comma"; the last row's comma is dropped.
      EXPECT_EQ(sql.substr(sql.size() - 3), "') ");
    }
  EXPECT_EQ(batchRows, (std::vector<size_t>{100, 100, 50}));
  EXPECT_EQ(r.counts.Written, 250);
}

TEST_F(MysqlWriterOnce, BatchesStayUnderTheByteCap) {
  Create("id int primary key, t text");
  std::vector<std::string> log;
  conn_->SetStatementLog([&](std::string_view sql) {
    if (sql.rfind("insert ignore", 0) == 0) log.emplace_back(sql);
  });
  std::vector<Row> rows;
  for (int i = 1; i <= 40; ++i) rows.push_back({IntToStr(i), Big(1000, static_cast<char>(i))});
  auto s = Struct("Append", {});
  RunResult r = RunRows(*s, rows, "values_array", TWriteLimits{1000, 8000});
  conn_->SetStatementLog(nullptr);
  EXPECT_EQ(r.counts.Written, 40);
  ASSERT_GE(log.size(), 5u);
  for (const auto& sql : log) EXPECT_LT(sql.size(), 8000u + 1100u);
}

TEST_F(MysqlWriterOnce, AnUpdateWhoseKeyNamesNoTargetFieldIsRefusedBeforeAnyRowIsWritten) {
  Create("id int primary key, name varchar(20)");
  conn_->ExecSQL("insert into wt values (1,'a'),(2,'b')");
  for (const char* key : {"code", ""}) {
    auto s = Struct("Update", {"id", "name"}, key);
    TMysqlWriter w;
    w.SetTableStruct(s.get());
    w.SetConnection(conn_.get());
    try {
      w.BeforeWork();
      FAIL() << "an update without a usable key was accepted";
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("Update of table `vt_test`.`wt` refused"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(Select("select id,name from wt order by id"), (std::vector<Row>{{"1", "a"}, {"2", "b"}}));
}

TEST_F(MysqlWriterOnce, UpdateRunsOnePreparedStatementAndCommitsEveryFiftyRows) {
  Create("id int primary key, name varchar(20)");
  std::string values;
  for (int i = 1; i <= 120; ++i) values += (i > 1 ? "," : "") + std::string("(") + IntToStr(i) + ",'x')";
  conn_->ExecSQL("insert into wt values " + values);
  std::vector<std::string> log;
  conn_->SetStatementLog([&](std::string_view sql) { log.emplace_back(sql); });
  std::vector<Row> rows;
  for (int i = 1; i <= 120; ++i) rows.push_back({IntToStr(i), "y" + IntToStr(i)});
  auto s = Struct("Update", {"id", "name"}, "id");
  RunRows(*s, rows);
  conn_->SetStatementLog(nullptr);
  int commits = 0, updates = 0;
  for (const auto& sql : log) {
    if (sql == "COMMIT" || sql == "COMMIT AND CHAIN") ++commits;
    if (sql == "update `vt_test`.`wt` set `name`=?\r\nwhere `id`=? ") ++updates;
  }
  EXPECT_EQ(updates, 121);  // logged once when prepared, then once per row
  EXPECT_EQ(commits, 3);
  EXPECT_EQ(Select("select name from wt where id=120")[0][0], "y120");
}

TEST_F(MysqlWriterOnce, ALostConnectionReplaysTheUncommittedRows) {
  Create("id int primary key, name varchar(20)");
  auto killer = test::ConnectWriterTarget(server_);
  auto* mysql = dynamic_cast<TMysqlConnection*>(conn_.get());
  ASSERT_NE(mysql, nullptr);
  for (const std::string executor : {"one_by_one", "values_array", "batch_operate"}) {
    conn_->ExecSQL("truncate table wt");
    auto s = Struct("Append", {});
    TMysqlWriter w;
    w.SetTableStruct(s.get());
    w.SetConnection(conn_.get());
    w.SetExecutorOverride(executor);
    w.SetWriteLimits(TWriteLimits{50, 0});
    w.BeforeWork();
    for (int i = 1; i <= 120; ++i) {
      if (i == 70) killer->ExecSQL("kill connection " + IntToStr(static_cast<int64_t>(mysql->ThreadId())));
      w.SetValue(0, IntToStr(i));
      w.SetValue(1, "n" + IntToStr(i));
      w.Write();
    }
    w.AfterWork();
    EXPECT_EQ(w.Counts().Written, 120) << executor;
    EXPECT_EQ(Select("select count(*), min(id), max(id) from wt")[0], (Row{"120", "1", "120"})) << executor;
  }
}

TEST_F(MysqlWriterOnce, SkippedAndWrittenRowsAddUpAcrossManyBatches) {
  // A batch that holds duplicates and an altered row is written again row by row.
  Create("id int primary key, code varchar(3)");
  conn_->ExecSQL("insert into wt values (3,'old')");
  std::vector<Row> rows = {{"1", "a"}, {"2", "b"}, {"3", "dup"}, {"4", "long!"}, {"5", "e"}};
  for (const std::string executor : {"values_array", "batch_operate", "loader"}) {
    conn_->ExecSQL("delete from wt where id <> 3");
    auto s = Struct("Append", {});
    RunResult r = RunRows(*s, rows, executor);
    EXPECT_EQ(r.counts.Written, 3) << executor;
    EXPECT_EQ(r.counts.Skipped, 1) << executor;
    EXPECT_EQ(r.counts.Rejected, 1) << executor;
    ASSERT_EQ(r.rejected.size(), 1u) << executor;
    EXPECT_EQ(r.rejected[0].Row, 3) << executor;
    EXPECT_EQ(Select("select group_concat(id order by id) from wt")[0][0], "1,2,3,5") << executor;
  }
}

// The executors that send a full batch from a sender thread while the row loop fills the next.
class BackgroundSending : public MysqlWriterTest {};

TEST_P(BackgroundSending, RaisesABatchsRejectedRowsWhileTheNextBatchIsFilled) {
  // The executor sends a full batch and returns to fill the next one: the rows the server
  // refused in a batch are raised when the next batch is sent (or at the end of the run), each
  // with its own values and number, and the counts add up exactly.
  Create("id int primary key, code varchar(3)");
  auto s = Struct("Append", {});
  TMysqlWriter w;
  StartWriter(w, *s, GetParam(), TWriteLimits{10, 0});
  std::vector<int> raisedAt;  // 1-based row whose Write raised; 0: the end of the run
  std::vector<TRejectedRow> rejected;
  for (int i = 1; i <= 35; ++i) {
    const std::string code = i == 4 ? "long!" : i == 15 ? "toolong" : i == 33 ? "xxxx" : "c" + IntToStr(i % 10);
    try {
      w.BeginRow();
      w.SetValue(0, IntToStr(i));
      w.SetValue(1, code);
      w.Write();
    } catch (const TRowsRejectedError& e) {
      raisedAt.push_back(i);
      EXPECT_EQ(e.Rows(), 1) << i;
    }
    for (auto& x : w.TakeRejectedRows()) rejected.push_back(std::move(x));
  }
  try {
    w.AfterWork();
  } catch (const TRowsRejectedError& e) {
    raisedAt.push_back(0);
    EXPECT_EQ(e.Rows(), 1);
  }
  for (auto& x : w.TakeRejectedRows()) rejected.push_back(std::move(x));
  EXPECT_EQ(raisedAt, (std::vector<int>{20, 30, 0}));
  ASSERT_EQ(rejected.size(), 3u);
  EXPECT_EQ(rejected[0].Row, 3);
  EXPECT_EQ(rejected[0].Values, (Row{"4", "long!"}));
  EXPECT_EQ(rejected[0].ValueList, "4,'long!'");
  EXPECT_EQ(rejected[1].Row, 14);
  EXPECT_EQ(rejected[1].Values, (Row{"15", "toolong"}));
  EXPECT_EQ(rejected[2].Row, 32);
  EXPECT_EQ(rejected[2].Values, (Row{"33", "xxxx"}));
  EXPECT_EQ(w.Counts().Written, 32);
  EXPECT_EQ(w.Counts().Skipped, 0);
  EXPECT_EQ(w.Counts().Rejected, 3);
  EXPECT_EQ(Select("select count(*) from wt")[0][0], "32");
  EXPECT_TRUE(Select("select id from wt where id in (4,15,33)").empty());
  EXPECT_EQ(Select("select code from wt where id=16")[0][0], "c6");
}

TEST_P(BackgroundSending, ValuesConvertedOrLeftAsTheyAreArriveWhileBatchesOfAFewBytesAreInFlight) {
  // Batches of one row, the first ones of a few bytes only: each is sent while the next is
  // filled, and every value arrives, whether its conversion changed it (a logical, a trimmed
  // date) or not.
  Create("id int primary key, flag tinyint, d date, code varchar(5)");
  auto s = Struct("Append", {});
  TMysqlWriter w;
  StartWriter(w, *s, GetParam(), TWriteLimits{1, 0});
  std::vector<Row> want;
  for (int i = 1; i <= 40; ++i) {
    const std::string day = (i % 28 < 9 ? "0" : "") + IntToStr(i % 28 + 1);
    const std::string flag = i % 3 == 0 ? "true" : i % 3 == 1 ? "0" : "1";
    const std::string d = i <= 20 || i % 2 ? "" : " 2024-02-" + day + " ";
    const std::string code = i % 4 ? "c" + IntToStr(i % 10) : "";
    w.BeginRow();
    w.SetValue(0, IntToStr(i));
    w.SetValue(1, flag);
    w.SetValue(2, d);
    w.SetValue(3, code);
    w.Write();
    want.push_back({IntToStr(i), flag == "true" ? "1" : flag, d.empty() ? kNull : "2024-02-" + day, code});
  }
  w.AfterWork();
  EXPECT_EQ(w.Counts().Written, 40);
  EXPECT_EQ(Select("select id, flag, d, code from wt order by id"), want);
}

TEST_P(BackgroundSending, AbortCompletesTheBatchInFlightAndDropsTheOneBeingFilled) {
  Create("id int primary key, code varchar(3)");
  auto s = Struct("Append", {});
  TMysqlWriter w;
  StartWriter(w, *s, GetParam(), TWriteLimits{10, 0});
  for (int i = 1; i <= 15; ++i) {
    w.BeginRow();
    w.SetValue(0, IntToStr(i));
    w.SetValue(1, i == 4 ? "long!" : "c");
    w.Write();  // the batch of rows 1 to 10 is still in flight or not yet completed: nothing raised
  }
  w.Executor()->Abort();
  EXPECT_EQ(w.Executor()->Counts().Written, 9);
  EXPECT_EQ(w.Executor()->Counts().Rejected, 1);
  std::vector<TRejectedRow> rejected = w.TakeRejectedRows();
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0].Row, 3);
  EXPECT_EQ(rejected[0].Values, (Row{"4", "long!"}));
  EXPECT_EQ(Select("select count(*), min(id), max(id) from wt")[0], (Row{"9", "1", "10"}));
  EXPECT_EQ(Select("select @@in_transaction")[0][0], "0");
}

// With the executor's own batch size (large) a run's first batches are small and grow while
// they are written cleanly; a rejected row sets them back. So a refused row early in a long
// run is raised after a few thousand rows, not two large batches later (the error limit stops
// the run that much sooner), and one in the last batch is raised at the end. Rows, counts and
// the rejected rows are the same as with any batch size.
TEST_P(BackgroundSending, ARefusedRowIsRaisedSoonInALongRunWithLargeBatches) {
  Create("id int primary key, code varchar(3)");
  auto s = Struct("Append", {});
  TMysqlWriter w;
  StartWriter(w, *s, GetParam());
  ASSERT_GE(w.Executor()->BatchSize(), 20000);
  const int n = 60000;
  const std::map<int, int> bad = {{5, 0}, {6000, 0}, {59990, 0}};  // 1-based row: where it was raised
  std::map<int, int> raised;
  std::vector<TRejectedRow> rejected;
  auto refused = [&](int row) { return bad.count(row) > 0; };
  for (int i = 1; i <= n; ++i) {
    try {
      w.BeginRow();
      w.SetValue(0, IntToStr(i));
      w.SetValue(1, refused(i) ? "long!" : "c");
      w.Write();
    } catch (const TRowsRejectedError& e) {
      EXPECT_EQ(e.Rows(), 1) << i;
      for (auto& x : w.TakeRejectedRows()) {
        raised[static_cast<int>(x.Row) + 1] = i;
        rejected.push_back(std::move(x));
      }
    }
  }
  try {
    w.AfterWork();
  } catch (const TRowsRejectedError& e) {
    for (auto& x : w.TakeRejectedRows()) {
      raised[static_cast<int>(x.Row) + 1] = 0;
      rejected.push_back(std::move(x));
    }
  }
  ASSERT_EQ(rejected.size(), 3u);
  ASSERT_EQ(raised.size(), 3u);
  EXPECT_GT(raised[5], 5);
  EXPECT_LE(raised[5], 3000);      // the first batches hold 1,000 and 2,000 rows
  EXPECT_GT(raised[6000], 6000);
  EXPECT_LE(raised[6000], 10000);   // set back to 1,000 rows by the first refusal
  EXPECT_EQ(raised[59990], 0);      // the last batch: at the end of the run
  EXPECT_EQ(w.Counts().Written, n - 3);
  EXPECT_EQ(w.Counts().Rejected, 3);
  EXPECT_EQ(Select("select count(*), sum(id) from wt")[0],
            (Row{IntToStr(n - 3), IntToStr(static_cast<int64_t>(n) * (n + 1) / 2 - 5 - 6000 - 59990)}));
}

INSTANTIATE_TEST_SUITE_P(Executors, BackgroundSending, testing::Values("batch_operate", "loader"),
                         [](const auto& info) { return std::string(info.param); });

// Replace empties the table only once the executor has started: one that refuses to start
// leaves the rows as they were.
TEST_F(MysqlWriterOnce, AnExecutorThatRefusesToStartLeavesTheTableOfAReplaceAsItWas) {
  Create("id int primary key, name varchar(20)");
  conn_->ExecSQL("insert into wt values (1,'kept')");
  auto s = Struct("Replace", {});
  TMysqlWriter w;
  w.SetTableStruct(s.get());
  w.SetConnection(conn_.get());
  w.SetExecutorOverride("simple_upsert");  // needs an update key, and none is given
  try {
    w.BeforeWork();
    FAIL() << "simple_upsert started without an update key";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("needs an update key"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Select("select id, name from wt"), (std::vector<Row>{{"1", "kept"}}));
}

// Each batch's commit begins the next batch's transaction (one round trip less per batch), so
// the end of a run, a flush between sources and an abort must each leave no transaction open:
// every row committed is seen by another connection at once, and the connection is clean.
TEST_F(MysqlWriterOnce, NoTransactionStaysOpenAfterTheEndOfARunAFlushOrAnAbort) {
  Create("id int primary key, name varchar(20)");
  auto other = test::ConnectWriterTarget(server_);
  for (const std::string& executor : kAllExecutors) {
    // 20 rows end on a batch boundary, 25 do not.
    for (const int rows : {20, 25}) {
      for (const std::string end : {"finish", "flush", "abort"}) {
        SCOPED_TRACE(executor + ", " + IntToStr(rows) + " rows, " + end);
        conn_->ExecSQL("truncate table wt");
        auto s = Struct("Append", {});
        TMysqlWriter w;
        StartWriter(w, *s, executor, TWriteLimits{10, 0});
        for (int i = 1; i <= rows; ++i) {
          w.BeginRow();
          w.SetValue(0, IntToStr(i));
          w.SetValue(1, "n" + IntToStr(i));
          w.Write();
        }
        // Abort drops the rows of the batch being filled (one by one runs them at once and keeps them).
        int64_t committed = rows;
        if (end == "finish") {
          w.AfterWork();
        } else if (end == "flush") {
          w.Flush();
        } else {
          w.Executor()->Abort();
          if (executor != "one_by_one") committed = rows / 10 * 10;
        }
        EXPECT_EQ(Select("select @@in_transaction")[0][0], "0");
        EXPECT_EQ(Select(*other, "select count(*) from wt")[0][0], IntToStr(committed));
        EXPECT_EQ(end == "abort" ? w.Executor()->Counts().Written : w.Counts().Written, committed);
        if (end == "flush") {
          // The run goes on after a flush, and ends as usual.
          w.BeginRow();
          w.SetValue(0, "100");
          w.SetValue(1, "after");
          w.Write();
          w.AfterWork();
          EXPECT_EQ(Select("select @@in_transaction")[0][0], "0");
          EXPECT_EQ(Select(*other, "select count(*) from wt")[0][0], IntToStr(committed + 1));
        }
      }
    }
  }
}

}  // namespace
}  // namespace veltrastor
