// The row loop of one item over real components: the sample ORDERS table through the DBF
// engine into the private MariaDB server. Rows the server refuses (a STATUS column that takes
// only 'Shipped' refuses the 8 open orders) count as errors whether they fail one by one or
// in the final batch, reach the bad-record file exactly once, and are never counted as
// converted; the error limit, Stop, the rows selection and the column check end the loop as
// described in the tests.
#include <algorithm>
#include <optional>
#include <ostream>

#include "executor/RunFixture.h"
#include "dac/DacConnection.h"
#include "io/readers/DataReader.h"
#include "io/writers/DataWriter.h"
#include "platform/Errors.h"
#include "session/ConvertItem.h"
#include "session/ConvertOptions.h"
#include "session/ConvertStatus.h"
#include "session/ConvertTypeOptions.h"
#include "session/DestOptions.h"
#include "session/GridDataConverter.h"
#include "session/SourceOptions.h"

namespace veltrastor {
namespace {

// ORDERS has 40 records, record 8 deleted: 39 rows. The open orders are at these rows.
const std::vector<std::string> kOpenOrders = {"1005", "1010", "1015", "1020", "1025", "1030", "1035", "1040"};

class ConverterTest : public test::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    if (IsSkipped() || HasFailure()) return;
    type_ = TConvertTypeOptions("TableToTable");
    source_opts_.TableName = "ORDERS";
    item_.SeveralItems = false;
    item_.ConvertType = &type_;
    item_.SourceOptions = &source_opts_;
    item_.DestOptions = &dest_opts_;
    item_.RowsSelectOptions = &rows_;
    item_.MiscOptions = &misc_;
    converter_.SetConvertItem(&item_);
    converter_.Status().OnError = [this](TConvertStatus& s) { errors_.push_back(s.LastErrorMessage); };
    converter_.Status().OnStop = [this](TConvertStatus& s) { stops_.push_back(s.StopMessage); };
    converter_.Status().OnEnd = [this](TConvertStatus&) { ++ends_; };
    converter_.Status().OnProgress = [this](TConvertStatus& s) { progress_.push_back(s.ConvertedRows); };
  }

  void Target(const std::string& table, const std::string& loadType, const std::string& key = "") {
    dest_opts_.TableName = table;
    dest_opts_.LoadType = loadType;
    dest_opts_.UpdateKey = key;
  }

  std::vector<std::string> Ordernos(const std::string& table) {
    return Rows("select ORDERNO from `" + table + "` order by ORDERNO");
  }
  // The bad-record file's lines that name an order number of `orders` (exactly one each), and
  // the count of all its data lines.
  void ExpectBadFileHoldsExactly(const std::vector<std::string>& orders) {
    const auto lines = Lines(BadFile("orders"));
    EXPECT_EQ(lines.size(), orders.size()) << ::testing::PrintToString(lines);
    for (const auto& o : orders)
      EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(o) != std::string::npos; }), 1)
          << o << " in " << ::testing::PrintToString(lines);
  }

  TConvertTypeOptions type_;
  TTableSourceOptions source_opts_;
  TTableDestOptions dest_opts_;
  TConvertRowsSelectOptions rows_;
  TConvertMiscOptions misc_;
  TConvertItem item_;
  TGridDataConverter converter_;
  std::vector<std::string> errors_, stops_;
  std::vector<int64_t> progress_;
  int ends_ = 0;
};

TEST_F(ConverterTest, EveryRowArrivesAndProgressIsThrottledWhileCountsStayExact) {
  CreateOrders("cv_all");
  Target("cv_all", "Append");
  ASSERT_TRUE(converter_.Run());
  const TConvertStatus& s = converter_.Status();
  EXPECT_EQ(s.ConvertedRows, 39);
  EXPECT_EQ(s.TotalRows, 39);
  EXPECT_EQ(s.ErrorCount, 0);
  EXPECT_EQ(ends_, 1);
  EXPECT_TRUE(errors_.empty()) << ::testing::PrintToString(errors_);
  EXPECT_EQ(s.SourceCaption.empty(), false);
  EXPECT_EQ(s.TargetCaption.find("cv_all") != std::string::npos, true) << s.TargetCaption;
  // Far fewer progress events than rows; the last one carries the exact count.
  ASSERT_FALSE(progress_.empty());
  EXPECT_LT(progress_.size(), 39u);
  EXPECT_EQ(progress_.back(), 39);
  EXPECT_EQ(Scalar("select count(*), sum(TOTAL), min(ORDERED), max(STATUS) from cv_all"),
            "39,10024.20,2024-01-04,Shipped");
  EXPECT_FALSE(std::filesystem::exists(BadFile("orders")));
}

// Rows the server refuses, in both ways a writer can meet them.
struct RefusedCase {
  const char* name;
  const char* loadType;  // Append: one batch, refused at the final flush; Upsert: row by row
  const char* key;
};

class RefusedRows : public ConverterTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRows, CountAsErrorsReachTheBadFileOnceAndAreNeverConverted) {
  const RefusedCase& c = GetParam();
  const std::string table = std::string("cv_ref_") + c.name;
  CreateOrders(table, true);
  Target(table, c.loadType, c.key);
  ASSERT_TRUE(converter_.Run());
  const TConvertStatus& s = converter_.Status();
  EXPECT_EQ(s.ErrorCount, 8);
  EXPECT_EQ(s.ConvertedRows, 31);
  EXPECT_EQ(s.TotalRows, 39);  // not lowered to the converted rows when rows failed
  EXPECT_EQ(ends_, 1);
  EXPECT_EQ(Scalar("select count(*) from `" + table + "` where STATUS = 'Open'"), "0");
  EXPECT_EQ(Ordernos(table).size(), 31u);
  ExpectBadFileHoldsExactly(kOpenOrders);
  ASSERT_FALSE(errors_.empty());
  EXPECT_EQ(s.LastErrorMessage, "On record index 40, Please see the Bad File: " + BadFile("orders") + ".");
}

INSTANTIATE_TEST_SUITE_P(Writers, RefusedRows,
                         testing::Values(RefusedCase{"batch", "Append", ""}, RefusedCase{"single", "Upsert", "ORDERNO"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConverterTest, TheErrorLimitLetsTheLastAllowedErrorPassAndStopsAtTheNext) {
  // Row by row: the open orders fail at rows 5, 9 and 14 (record 8 is deleted).
  CreateOrders("cv_limit", true);
  Target("cv_limit", "Upsert", "ORDERNO");
  misc_.ErrorsToAllow = 2;
  ASSERT_TRUE(converter_.Run());
  const TConvertStatus& s = converter_.Status();
  EXPECT_EQ(s.ErrorCount, 3);
  EXPECT_EQ(s.ConvertedRows, 11);
  EXPECT_EQ(converter_.ProcessedRows(), 14);
  ASSERT_EQ(stops_.size(), 1u);
  EXPECT_EQ(stops_[0], "Maxinum error count (2) exceeded. ");
  EXPECT_EQ(s.StopMessage, "Maxinum error count (2) exceeded. ");
  EXPECT_EQ(Ordernos("cv_limit").size(), 11u);
  EXPECT_EQ(Ordernos("cv_limit").back(), "1014");
  ExpectBadFileHoldsExactly({"1005", "1010", "1015"});
  // Each row error names the row and every value of it.
  ASSERT_GE(errors_.size(), 3u);
  EXPECT_EQ(errors_[0].rfind("Write Data Error, at:  Row 5\r\nCol: 0  Value: 1005  Length: 4\r\n", 0), 0u) << errors_[0];
  EXPECT_NE(errors_[0].find("Col: 5  Value: Open  Length: 4\r\n"), std::string::npos) << errors_[0];
}

TEST_F(ConverterTest, AStopDuringARowLetsItFinishAndEndsBeforeTheNext) {
  CreateOrders("cv_stop");
  Target("cv_stop", "Append");
  converter_.SetProgressIntervalMs(0);
  converter_.Status().OnProgress = [this](TConvertStatus& s) {
    if (s.ConvertedRows == 10) converter_.Stop();
  };
  ASSERT_TRUE(converter_.Run());
  EXPECT_TRUE(converter_.IsStopped());
  EXPECT_EQ(converter_.Status().ConvertedRows, 10);
  EXPECT_EQ(converter_.Status().TotalRows, 39);  // a stopped run keeps the source's count
  EXPECT_EQ(ends_, 1);
  // The rows taken before the stop are written (the pending batch is flushed at the end).
  EXPECT_EQ(Ordernos("cv_stop").size(), 10u);
  EXPECT_EQ(Ordernos("cv_stop").back(), "1011");
}

TEST_F(ConverterTest, TheRowsSelectionTakesAWindowOrRefusesToSkipEverything) {
  CreateOrders("cv_part");
  Target("cv_part", "Append");
  rows_.LoadRowsType = "PART";
  rows_.SkipRows = 5;
  rows_.LoadRows = 10;
  ASSERT_TRUE(converter_.Run());
  EXPECT_EQ(converter_.Status().ConvertedRows, 10);
  EXPECT_EQ(converter_.Status().TotalRows, 10);
  const auto got = Ordernos("cv_part");
  EXPECT_EQ(got, (std::vector<std::string>{"1006", "1007", "1009", "1010", "1011", "1012", "1013", "1014", "1015", "1016"}));

  rows_.SkipRows = 39;
  try {
    converter_.Run();
    FAIL() << "skipping every row must fail the item";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()), "Error: Skip rows (39) >= Total rows (39)");
  }
  EXPECT_EQ(converter_.CurrentStep(), "");  // it failed while preparing, before the loop
}

TEST_F(ConverterTest, ASourceWithMoreColumnsThanTheTargetFailsBeforeAnyRow) {
  CreateTable("cv_narrow", "ORDERNO int, CUSTID int, ORDERED date, TOTAL decimal(12,2), ITEMS int");
  Target("cv_narrow", "Append");
  try {
    converter_.Run();
    FAIL() << "six columns into five fields must fail";
  } catch (const Error& e) {
    EXPECT_EQ(std::string(e.what()),
              "ReadColumnCount: 6 > WriteColumnCount: 5, SourceOptions.SelectedColumnCount: 6, "
              "SourceOptions.OriginColumnCount: 6. ");
  }
  EXPECT_EQ(Scalar("select count(*) from cv_narrow"), "0");
}

TEST_F(ConverterTest, AnEmptySourceEndsAtOnce) {
  check_->ExecSQL("select 1");
  CreateOrders("cv_empty");
  Target("cv_empty", "Append");
  rows_.LoadRowsType = "Part";
  rows_.SkipRows = 0;
  rows_.LoadRows = 0;
  ASSERT_TRUE(converter_.Run());
  EXPECT_EQ(converter_.Status().ConvertedRows, 0);
  EXPECT_EQ(converter_.Status().TotalRows, 0);
  EXPECT_EQ(converter_.ProcessedRows(), 0);
  EXPECT_EQ(ends_, 1);
  EXPECT_EQ(Scalar("select count(*) from cv_empty"), "0");
}

// Every row read ends as exactly one of converted, skipped (Append skips a row whose key the
// target holds already) or rejected, with every executor: the counts add up to the rows read
// and the converted count is what arrived.
class DuplicateKeys : public ConverterTest, public testing::WithParamInterface<const char*> {};

TEST_P(DuplicateKeys, AreCountedAsSkippedNeverAsConverted) {
  const std::string table = std::string("cv_dup_") + GetParam();
  CreateTable(table, "ORDERNO int, CUSTID int, ORDERED date, TOTAL decimal(12,2), ITEMS int, STATUS varchar(10), "
                     "unique key(CUSTID)");
  check_->ExecSQL("insert into `" + table + "` values (1, 1, null, null, null, 'old')");
  Target(table, "Append");
  dest_opts_.Refresh();
  dest_opts_.ConfigWriter();
  auto* writer = dynamic_cast<TUniDBWriter*>(dest_opts_.Writer());
  ASSERT_NE(writer, nullptr);
  writer->SetExecutorOverride(GetParam());
  ASSERT_TRUE(converter_.Run());
  const TConvertStatus& s = converter_.Status();
  const int64_t arrived = std::stoll(Scalar("select count(*) from `" + table + "`")) - 1;
  const int64_t distinct = std::stoll(Scalar("select count(distinct CUSTID) from `" + table + "` where ORDERNO > 1"));
  EXPECT_EQ(s.ConvertedRows, arrived);
  EXPECT_EQ(arrived, distinct);
  EXPECT_GT(s.SkippedRows, 0);
  EXPECT_EQ(s.ErrorCount, 0);
  EXPECT_EQ(s.ConvertedRows + s.SkippedRows, 39);
  EXPECT_EQ(s.TotalRows, 39);
  EXPECT_EQ(Scalar("select STATUS from `" + table + "` where ORDERNO = 1"), "old");
  EXPECT_FALSE(std::filesystem::exists(BadFile("orders")));
}

INSTANTIATE_TEST_SUITE_P(Executors, DuplicateKeys,
                         testing::Values("values_array", "one_by_one", "batch_operate", "loader"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(ConverterTest, TheErrorLimitHoldsWhenTheRowsFailInTheFinalBatch) {
  // 39 rows are one batch: the 8 open orders are refused when it is flushed after the last row.
  CreateOrders("cv_limit_batch", true);
  Target("cv_limit_batch", "Append");
  misc_.ErrorsToAllow = 2;
  ASSERT_TRUE(converter_.Run());
  const TConvertStatus& s = converter_.Status();
  EXPECT_EQ(s.ErrorCount, 8);
  EXPECT_EQ(s.ConvertedRows, 31);
  ASSERT_EQ(stops_.size(), 1u);
  EXPECT_EQ(stops_[0], "Maxinum error count (2) exceeded. ");
  ExpectBadFileHoldsExactly(kOpenOrders);
}

TEST_F(ConverterTest, ManyRejectedRowsAreDescribedTenTimesAndCountedInFull) {
  // Every row refused one by one: 39 errors, ten described, one line for the rest, then the
  // bad-record file named.
  CreateTable("cv_flood", "ORDERNO int primary key, CUSTID int, ORDERED date, TOTAL decimal(12,2), ITEMS int, "
                          "STATUS enum('none') not null");
  Target("cv_flood", "Upsert", "ORDERNO");
  ASSERT_TRUE(converter_.Run());
  const TConvertStatus& s = converter_.Status();
  EXPECT_EQ(s.ErrorCount, 39);
  EXPECT_EQ(s.ConvertedRows, 0);
  ASSERT_EQ(errors_.size(), 12u) << ::testing::PrintToString(errors_);
  EXPECT_EQ(errors_[10].rfind("29 more rejected rows are not described here (the first 10 errors are); every rejected "
                              "row is in the bad-record file. The last error: Write Data Error, at:  Row 39",
                              0),
            0u)
      << errors_[10];
  EXPECT_EQ(errors_[11], "On record index 40, Please see the Bad File: " + BadFile("orders") + ".");
  EXPECT_EQ(Lines(BadFile("orders")).size(), 39u);
}


// Every write path gives the same result: the same rows in the target, the same rejected rows
// in the bad-record file, the same counts, whatever the write mode. CUSTOMER's five rows hold
// NULLs (customer 6), a memo (NOTES, as a blob or as text) and three rows the target refuses
// (1, 3 and 4: names longer than NAME takes, credits beyond CREDIT); customer 2 is in the
// target already (a duplicate for Append, an update for Update and Upsert).
struct PathResult {
  std::vector<std::string> rows, bad;
  int64_t converted = 0, skipped = 0, errors = 0;
  bool operator==(const PathResult&) const = default;
};

void PrintTo(const PathResult& r, std::ostream* os) {
  *os << "converted " << r.converted << ", skipped " << r.skipped << ", errors " << r.errors
      << ", rows " << ::testing::PrintToString(r.rows) << ", bad " << ::testing::PrintToString(r.bad);
}

TEST_F(ConverterTest, EveryWritePathGivesTheSameRowsRejectionsAndCounts) {
  // The target's connection allows LOAD DATA LOCAL, so that the automatic choice may take it.
  TDacConnection& target = dest_->GetConnection();
  target.SetOption("LocalInfile", "True");
  target.Open();
  source_opts_.TableName = "CUSTOMER";
  const std::vector<std::string> paths = {"", "one_by_one", "values_array", "batch_operate", "loader"};
  for (const char* notes : {"blob", "text"}) {
    for (const char* mode : {"Append", "Replace", "Upsert", "Update"}) {
      std::optional<PathResult> first;
      for (const auto& path : paths) {
        const std::string what = std::string(mode) + ", NOTES " + notes + ", path " + (path.empty() ? "auto" : path);
        SCOPED_TRACE(what);
        CreateTable("cv_paths", std::string("CUSTID int primary key, NAME varchar(15), CITY varchar(25), "
                                            "COUNTRY varchar(20), SINCE date, CREDIT decimal(6,2), VIP tinyint, "
                                            "NOTES ") + notes);
        check_->ExecSQL("insert into cv_paths (CUSTID, NAME) values (2, 'old')");
        std::filesystem::remove(BadFile("customer"));
        Target("cv_paths", mode, "CUSTID");
        dest_opts_.Refresh();
        dest_opts_.ConfigWriter();
        auto* writer = dynamic_cast<TUniDBWriter*>(dest_opts_.Writer());
        ASSERT_NE(writer, nullptr);
        writer->SetExecutorOverride(path);
        ASSERT_TRUE(converter_.Run());
        const TConvertStatus& s = converter_.Status();
        PathResult r;
        r.rows = Rows("select * from cv_paths order by CUSTID");
        if (std::filesystem::exists(BadFile("customer"))) r.bad = Lines(BadFile("customer"));
        std::sort(r.bad.begin(), r.bad.end());
        r.converted = s.ConvertedRows;
        r.skipped = s.SkippedRows;
        r.errors = s.ErrorCount;
        // Update touches only keys the target holds: the refused rows are not among them.
        const size_t refused = std::string(mode) == "Update" ? 0 : 3;
        EXPECT_EQ(r.errors, static_cast<int64_t>(refused));
        EXPECT_EQ(r.bad.size(), refused);
        // The run log names the path the rows took.
        const std::string taken = writer->WritePath();
        EXPECT_NE(std::find(s.Notes.begin(), s.Notes.end(), "Write path: " + taken), s.Notes.end()) << taken;
        const bool appendOrReplace = std::string(mode) == "Append" || std::string(mode) == "Replace";
        if (path.empty() && std::string(notes) == "text" && appendOrReplace) {
          EXPECT_EQ(taken.rfind("loader (", 0), 0u) << taken;
        }
        if (!first) {
          first = r;
        } else {
          EXPECT_EQ(r, *first);
        }
      }
    }
  }
}

}  // namespace
}  // namespace veltrastor
