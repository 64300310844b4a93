// Values as they arrive in the table, written through the MySQL writer into the private test
// server (strict mode) by every executor: an Upsert whose fields are all key fields inserts
// the new keys and leaves existing rows alone; real dates 1899-12-31 and 1900-01-01 of a date
// column arrive as those dates; a number column keeps its format, so "1E5" is 100000 and a
// value in another format is a rejected row, never another number; "detect per record" reads
// each date under its own layout.
#include <gtest/gtest.h>

#include "dac/DacConnection.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlClassInit.h"
#include "io/writers/MysqlWriter.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "schema/TableStruct.h"
#include "support/MysqlTestSupport.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

using Row = std::vector<std::string>;

struct RunResult {
  std::vector<std::string> errors;  // every error the row loop saw, with the rejected rows' messages
  TWriteCounts counts;
};

const std::vector<std::string> kAppendExecutors = {"values_array", "one_by_one", "batch_operate", "loader"};
// "" = the writer's own choice (simple_upsert where the key is no unique index).
const std::vector<std::string> kUpsertExecutors = {"", "values_array", "one_by_one", "batch_operate", "simple_upsert"};

class ValueConversionTest : public testing::Test {
 protected:
  void SetUp() override {
    VELTRASTOR_REQUIRE_MYSQL(server);
    server_ = server;
    RegisterMysqlDBClasses();
    conn_ = CreateDacConnection("MySQL");
    test::ApplyTestServer(*conn_, server_);
    conn_->SetOption("LocalInfile", "True");
    conn_->Open();
    dict_ = TDBObjectFactory::CreateDictionary(conn_.get());
    conn_->ExecSQL("drop table if exists vc");
  }
  void TearDown() override {
    if (conn_ && conn_->Connected()) conn_->ExecSQL("drop table if exists vc");
  }

  // The target structure as the target options fill it.
  std::unique_ptr<TDBTableStruct> Target(const std::string& columns, const std::string& loadType,
                                         const std::string& key = "") {
    conn_->ExecSQL("drop table if exists vc");
    conn_->ExecSQL("create table vc (" + columns + ")");
    auto s = std::make_unique<TDBTableStruct>();
    s->SetDatabase("Mysql", dict_.get());
    s->SchemaName = server_.database;
    s->TableName = "vc";
    s->FillStruct();
    s->LoadType = loadType;
    s->UpdateKey = key;
    return s;
  }

  // Runs the rows the way the row loop does.
  RunResult Run(TDBTableStruct& s, const std::vector<Row>& rows, const std::string& executor) {
    TMysqlWriter w;
    w.SetTableStruct(&s);
    w.SetConnection(conn_.get());
    w.SetExecutorOverride(executor);
    RunResult r;
    auto take = [&] {
      for (auto& x : w.TakeRejectedRows()) {
        r.errors.push_back(x.Message);
      }
    };
    w.BeforeWork();
    for (const auto& row : rows) {
      try {
        w.BeginRow();
        for (size_t i = 0; i < row.size(); ++i) w.SetValue(static_cast<int>(i), row[i]);
        w.Write();
      } catch (const std::exception& e) {
        r.errors.push_back(e.what());
      }
      take();
    }
    try {
      w.AfterWork();
    } catch (const std::exception& e) {
      r.errors.push_back(e.what());
    }
    take();
    r.counts = w.Counts();
    return r;
  }

  std::vector<std::string> Rows(const std::string& sql) { return test::QueryRows(*conn_, sql, "|", "<null>"); }

  static bool Mentions(const std::vector<std::string>& errors, const std::string& text) {
    for (const auto& e : errors)
      if (e.find(text) != std::string::npos) return true;
    return false;
  }

  test::MysqlServer server_;
  std::unique_ptr<TDacConnection> conn_;
  std::unique_ptr<TDBDictionary> dict_;
};

TEST_F(ValueConversionTest, UpsertOfKeyFieldsOnlyInsertsNewKeysAndKeepsExistingRows) {
  struct Case {
    std::string columns, key, existing;
    std::vector<std::string> fields;
    std::vector<Row> rows;
    std::string select;
    std::vector<std::string> expected;
  } cases[] = {
      {"id int primary key, note varchar(10) default 'old'", "id", "(1,'kept')", {"id"},
       {{"1"}, {"2"}, {"2"}, {"3"}}, "select id, note from vc order by id", {"1|kept", "2|old", "3|old"}},
      {"a int, b varchar(5), note varchar(10) default 'old', unique key(a, b)", "a,b", "(1,'x','kept')", {"a", "b"},
       {{"1", "x"}, {"1", "y"}, {"2", "x"}}, "select a, b, note from vc order by a, b",
       {"1|x|kept", "1|y|old", "2|x|old"}},
      // No unique index within the key: the writer updates by the key, else inserts.
      {"id int, note varchar(10) default 'old'", "id", "(1,'kept')", {"id"}, {{"1"}, {"2"}, {"2"}, {"3"}},
       "select id, note from vc order by id", {"1|kept", "2|old", "3|old"}},
  };
  for (const Case& c : cases) {
    const bool unique = c.columns.find("unique") != std::string::npos || c.columns.find("primary") != std::string::npos;
    for (const std::string& executor : kUpsertExecutors) {
      // Without a unique index only the update-then-insert path can find existing keys.
      if (!unique && !executor.empty() && executor != "simple_upsert") continue;
      auto s = Target(c.columns, "Upsert", c.key);
      conn_->ExecSQL("insert into vc (" + std::string(c.fields.size() == 1 ? "id" : "a, b") + ", note) values " +
                     c.existing);
      s->SetSelectedFieldNames(StringList(c.fields));
      RunResult r = Run(*s, c.rows, executor);
      EXPECT_TRUE(r.errors.empty()) << c.columns << " [" << executor << "]: " << ::testing::PrintToString(r.errors);
      EXPECT_EQ(Rows(c.select), c.expected) << c.columns << " [" << executor << "]";
    }
  }
}

TEST_F(ValueConversionTest, RealDatesOfDateColumnsArriveAsThoseDates) {
  struct Case {
    TFieldType dateType, dateTimeType;  // of the source columns
    std::vector<std::string> expected;
  } cases[] = {
      {TFieldType::ftDate, TFieldType::ftDateTime,
       {"1|1899-12-31|1900-01-01 00:00:00", "2|1900-01-01|1899-12-31 00:00:00", "3|2024-02-29|2024-02-29 10:11:12",
        "4|<null>|<null>"}},
      // Text columns: these texts stand for "no date".
      {TFieldType::ftString, TFieldType::ftString,
       {"1|<null>|<null>", "2|<null>|<null>", "3|2024-02-29|2024-02-29 10:11:12", "4|<null>|<null>"}},
  };
  for (const Case& c : cases)
  for (const std::string& executor : kAppendExecutors) {
    auto s = Target("id int, d date, dt datetime", "Append");
    s->DateFormats.Add("d=%Y-%m-%d");  // as "Auto Detect" resolves for such a sample
    TTableStruct source;
    source.SetSelectedFieldNames(StringList(std::vector<std::string>{"ID", "BORN", "SEEN"}));
    source.SetFieldType("ID", TFieldType::ftInteger);
    source.SetFieldType("BORN", c.dateType);
    source.SetFieldType("SEEN", c.dateTimeType);
    s->TakeSourceFieldTypes(source);
    RunResult r = Run(*s, {{"1", "1899-12-31", "1900-01-01 00:00:00"},
                           {"2", "1900-01-01", "1899-12-31 00:00:00"},
                           {"3", "2024-02-29", "2024-02-29 10:11:12"},
                           {"4", "", ""}},
                 executor);
    EXPECT_TRUE(r.errors.empty()) << executor << ": " << ::testing::PrintToString(r.errors);
    EXPECT_EQ(Rows("select id, d, dt from vc order by id"), c.expected) << FieldTypeName(c.dateType) << " " << executor;
  }
}

TEST_F(ValueConversionTest, NumbersKeepTheirColumnsFormatAndOthersAreRejected) {
  for (const std::string& executor : kAppendExecutors) {
    // Without a sample: the first value with a separator decides; "1E5" is scientific notation.
    {
      auto s = Target("id int, n decimal(12,3), h bigint", "Append");
      RunResult r =
          Run(*s, {{"1", "1E5", "10"}, {"2", "10", "1E5"}, {"3", "1,234.50", "7"}, {"4", "0,5", "8"}}, executor);
      EXPECT_EQ(Rows("select id, n, h from vc order by id"),
                (std::vector<std::string>{"1|100000.000|10", "2|10.000|100000", "3|1234.500|7"}))
          << executor;
      EXPECT_TRUE(Mentions(r.errors, "Field n: '0,5' does not fit the column's number format nfNormal"))
          << executor << ": " << ::testing::PrintToString(r.errors);
      EXPECT_EQ(r.counts.Written, 3) << executor;
    }
    // The sample decides: decimal comma for n ("1,234" is 1.234 there), hexadecimal for h.
    {
      auto s = Target("id int, n decimal(12,3), h bigint", "Append");
      s->SetSelectedFieldNames(s->FieldNames);
      s->ReadSourceSample({{"1", "0,5", "FF"}, {"2", "2", "10"}});
      RunResult r = Run(*s, {{"1", "1,234", "10"}, {"2", "1.234,5", "1A"}, {"3", "2.5", "7"}}, executor);
      EXPECT_EQ(Rows("select id, n, h from vc order by id"), (std::vector<std::string>{"1|1.234|16", "2|1234.500|26"}))
          << executor;
      EXPECT_TRUE(Mentions(r.errors, "Field n: '2.5' does not fit the column's number format nfNethedland"))
          << executor << ": " << ::testing::PrintToString(r.errors);
      EXPECT_EQ(r.counts.Written, 2) << executor;
    }
  }
}

TEST_F(ValueConversionTest, DetectPerRecordReadsEachDateUnderItsOwnLayout) {
  for (const std::string& executor : kAppendExecutors) {
    auto s = Target("id int, dt datetime(3), d date", "Append");
    s->DateFormats.Add("dt=detect per record");
    s->DateFormats.Add("d=Detect Per Record");
    RunResult r = Run(*s,
                      {{"1", "2024-01-31T10:11:12.345Z", "13/02/2020"},
                       {"2", "02/13/2020 10:11:12 PM", "20240131"},
                       {"3", "Jan 5, 2024", "2024-01-31 10:11:12"},
                       {"4", "hello", "2024-01-01"}},
                      executor);
    EXPECT_EQ(Rows("select id, dt, d from vc order by id"),
              (std::vector<std::string>{"1|2024-01-31 10:11:12.345|2020-02-13", "2|2020-02-13 22:11:12.000|2024-01-31",
                                        "3|2024-01-05 00:00:00.000|2024-01-31"}))
        << executor;
    EXPECT_TRUE(Mentions(r.errors, "Field dt: the date value 'hello' can not be read"))
        << executor << ": " << ::testing::PrintToString(r.errors);
    EXPECT_EQ(r.counts.Written, 3) << executor;
  }
}

}  // namespace
}  // namespace veltrastor
