// Whole sessions through the executor: session files loaded as the unattended run loads them,
// run into the private MariaDB server, with every line the executor and the log outputer
// write compared in order, the items' outcomes, the bad-record files and the tables.
#include <chrono>
#include <regex>
#include <thread>
#include <tuple>

#include "app/Log.h"
#include "executor/RunFixture.h"
#include "schema/MysqlTableCreator.h"
#include "session/ConvertItem.h"
#include "session/ConvertSession.h"
#include "session/ConvertStatus.h"
#include "session/GridDataConverter.h"
#include "session/Outputer.h"
#include "session/SessionExecutor.h"
#include "session/SessionObjectFactory.h"

namespace veltrastor {
namespace {

// The log outputer of unattended runs, keeping its lines instead of writing a file. Elapsed
// times are replaced by "<t>" so that lines compare exactly.
class RecordingOutputer : public TLogConvertOutputer {
 public:
  void WriteLine(const std::string& text) override {
    static const std::regex kTime("\\d\\d:\\d\\d:\\d\\d");
    lines.push_back(std::regex_replace(text, kTime, "<t>"));
  }
  void StatusProgress(TConvertStatus& status) override {
    if (onProgress) onProgress(status);
  }
  std::vector<std::string> lines;
  std::function<void(TConvertStatus&)> onProgress;
};

class RecordingBatch : public TBatchOutputer {
 public:
  void SetItem(const std::string& s) override { calls.push_back("SetItem " + s); }
  void SetOutcome(const std::string& s) override { calls.push_back("SetOutcome " + s); }
  void SetItemRows(int64_t n) override { calls.push_back("SetItemRows " + std::to_string(n)); }
  void SetTarget(const std::string& s) override { calls.push_back("SetTarget " + s); }
  void Start() override { calls.push_back("Start"); }
  void SetItemCount(int64_t n) override { calls.push_back("SetItemCount " + std::to_string(n)); }
  void Finish(int64_t n) override { calls.push_back("Finish " + std::to_string(n)); }
  std::vector<std::string> calls;
};

class ExecutorTest : public test::RunFixture {
 protected:
  void SetUp() override {
    RunFixture::SetUp();
    if (IsSkipped() || HasFailure()) return;
    RegisterSessionClasses();
    factory_ = std::make_unique<TOstrevinSessionObjectFactory>();
  }

  // Writes a session file of these keys (one "Load" section) and loads it.
  void Load(const std::string& fileName, const std::vector<std::string>& keys) {
    std::string text = "[Load]\r\n";
    for (const auto& k : keys) text += k + "\r\n";
    const std::string file = dir_.File(fileName);
    test::WriteWholeFile(file, text);
    session_ = factory_->LoadSession(file);
  }

  bool Run() {
    executor_.SetSession(session_.get());
    executor_.SetOutputer(&out_);
    executor_.SetBatchOutputer(&batch_);
    return executor_.Execute();
  }

  std::string Db() const { return "DB: " + folder_; }
  std::string SourceCaption(const std::string& table) const { return "From Table: " + table; }

  std::unique_ptr<TConvertSessionObjectFactory> factory_;
  std::unique_ptr<TConvertSession> session_;
  TConvertSessionExecutor executor_;
  RecordingOutputer out_;
  RecordingBatch batch_;
};

TEST_F(ExecutorTest, OneItemWritesNoSummaryBlock) {
  CreateOrders("ex_one");
  Load("one.uld", {"ConvertType=TableToTable", "SourceType=Table", "DestType=Table", "SourceTable=ORDERS",
                   "DestTable=ex_one", "LoadType=0", "ErrorsToAllow=0"});
  ASSERT_TRUE(Run());
  EXPECT_EQ(out_.lines, (std::vector<std::string>{"Start Convert",
                                                  "Write path: batch_operate (array binding; the server supports "
                                                  "bulk execution)",
                                                  out_.lines.size() > 2 ? out_.lines[2] : "",
                                                  out_.lines.size() > 3 ? out_.lines[3] : "",
                                                  "39 records    Elapsed: <t>", "Total Convert Records: 39",
                                                  "End Convert"}));
  ASSERT_EQ(executor_.Outcomes().size(), 1u);
  EXPECT_EQ(executor_.Outcomes()[0].Outcome, "Success");
  EXPECT_EQ(executor_.Outcomes()[0].Rows, 39);
  EXPECT_EQ(executor_.SucceededCount(), 1);
  EXPECT_EQ(executor_.TotalConvertedRows(), 39);
  EXPECT_EQ(batch_.calls, (std::vector<std::string>{"Start", "SetItemCount 1", "SetItem ORDERS", "SetOutcome Success",
                                                    "SetItemRows 39", "SetTarget ex_one", "Finish 39"}));
  EXPECT_EQ(Scalar("select count(*), sum(TOTAL) from ex_one"), "39,10024.20");
}

TEST_F(ExecutorTest, RowsTheServerRefusesMakeTheItemPartlyAndReachTheBadFile) {
  struct Case {
    const char* name;
    std::vector<std::string> mode;  // write mode keys
    int64_t allow;
    int64_t converted, errors;
    std::vector<std::string> badOrders;
    bool stopped;
  } cases[] = {
      // One batch: the final flush refuses the 8 open orders after the last row.
      {"batch", {"LoadType=0"}, 0, 31, 8, {"1005", "1010", "1015", "1020", "1025", "1030", "1035", "1040"}, false},
      // Row by row with 2 errors allowed: the third error (row 14) ends the item.
      {"single", {"LoadType=3", "UpdateKey=ORDERNO"}, 2, 11, 3, {"1005", "1010", "1015"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = std::string("ex_ref_") + c.name;
    CreateOrders(table, true);
    std::vector<std::string> keys = {"ConvertType=TableToTable", "SourceType=Table", "DestType=Table",
                                     "SourceTable=ORDERS", "DestTable=" + table,
                                     "ErrorsToAllow=" + std::to_string(c.allow)};
    keys.insert(keys.end(), c.mode.begin(), c.mode.end());
    Load(std::string(c.name) + ".uld", keys);
    out_.lines.clear();
    batch_.calls.clear();
    ASSERT_TRUE(Run());
    ASSERT_EQ(executor_.Outcomes().size(), 1u);
    EXPECT_EQ(executor_.Outcomes()[0].Outcome, "Partly");
    EXPECT_EQ(executor_.Outcomes()[0].Rows, c.converted);
    EXPECT_EQ(executor_.PartlyCount(), 1);
    EXPECT_EQ(Scalar("select count(*) from `" + table + "`"), std::to_string(c.converted));
    const auto& lines = out_.lines;
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "Start Convert");
    EXPECT_EQ(lines[lines.size() - 4], std::to_string(c.converted) + " records    Elapsed: <t>.  " +
                                           std::to_string(c.errors) + " rows can not convert.");
    EXPECT_EQ(lines[lines.size() - 3], "Total Convert Records: " + std::to_string(c.converted));
    EXPECT_EQ(lines[lines.size() - 2], "Total Rejected Records: " + std::to_string(c.errors) + " (in the bad-record files)");
    EXPECT_EQ(lines.back(), "End Convert");
    const bool hasStop =
        std::find(lines.begin(), lines.end(), "Maxinum error count (2) exceeded. ") != lines.end();
    EXPECT_EQ(hasStop, c.stopped);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "On record index " + std::to_string(c.stopped ? 15 : 40) +
                                                        ", Please see the Bad File: " + BadFile("orders") + "."),
              lines.end())
        << ::testing::PrintToString(lines);
    const auto bad = Lines(BadFile("orders"));
    EXPECT_EQ(bad.size(), c.badOrders.size()) << ::testing::PrintToString(bad);
    for (const auto& o : c.badOrders)
      EXPECT_EQ(std::count_if(bad.begin(), bad.end(), [&](const std::string& l) { return l.find(o) != std::string::npos; }), 1)
          << o;
    EXPECT_EQ(batch_.calls[3], "SetOutcome Partly");
    EXPECT_EQ(batch_.calls[4], "SetItemRows " + std::to_string(c.converted));
  }
}

TEST_F(ExecutorTest, AFailingSecondTableIsReportedAndTheOthersRun) {
  CreateOrders("ex_three");
  Load("three.uls", {"ConvertType=TableSetToTable", "SourceType=TableSet", "DestType=Table",
                     "SelectedItems=ORDERS,NOSUCH,ORDERS", "DestTable=ex_three", "LoadType=1", "ErrorsToAllow=0"});
  ASSERT_TRUE(Run());
  ASSERT_EQ(executor_.Outcomes().size(), 3u);
  EXPECT_EQ(executor_.Outcomes()[0].Outcome, "Success");
  EXPECT_EQ(executor_.Outcomes()[1].Outcome, "Failed");
  EXPECT_EQ(executor_.Outcomes()[2].Outcome, "Success");
  EXPECT_EQ(executor_.FailedCount(), 1);
  const std::string failedCaption = executor_.Outcomes()[1].Caption;
  const auto& l = out_.lines;
  // The failure report of the second table, then the summary after the last table.
  auto failed = std::find(l.begin(), l.end(), "Convert Failed");
  ASSERT_NE(failed, l.end()) << ::testing::PrintToString(l);
  ASSERT_LT(failed + 2, l.end());
  EXPECT_EQ(*(failed + 1), "ConvertSessionExecutor.Convert GridDataConverter.Execute Exception");
  EXPECT_NE((failed + 2)->find("NOSUCH"), std::string::npos) << *(failed + 2);
  ASSERT_GE(l.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(l.end() - 9, l.end()),
            (std::vector<std::string>{"Total Convert Records: 39",
                                      "Total Skipped Records: 39 (their key already exists in the target)",
                                      "End Convert", "Total 3 tables", "Converted 3 tables", "Succeeded 2 tables",
                                      "Failed (partly) 1 tables", "Failed (partly) tables:", failedCaption}));
  EXPECT_NE(failedCaption.find("NOSUCH"), std::string::npos) << failedCaption;
  // Replace empties the one target once: the third table's rows collide with the first's
  // (ORDERNO is the key) and are skipped, not converted.
  EXPECT_EQ(Scalar("select count(*) from ex_three"), "39");
  EXPECT_NE(std::find(l.begin(), l.end(), "0 records    Elapsed: <t>.  39 rows skipped: the key already exists in the target."),
            l.end())
      << ::testing::PrintToString(l);
  EXPECT_EQ(executor_.Outcomes()[2].Rows, 0);
  EXPECT_EQ(executor_.TotalSkippedRows(), 39);
  EXPECT_EQ(std::count(batch_.calls.begin(), batch_.calls.end(), "SetOutcome Failed"), 1);
  EXPECT_EQ(batch_.calls.back(), "Finish 39");
}

TEST_F(ExecutorTest, AStopDuringTheFirstItemStartsNoOther) {
  CreateOrders("ex_stop");
  Load("stop.uls", {"ConvertType=TableSetToTable", "SourceType=TableSet", "DestType=Table",
                    "SelectedItems=ORDERS,ORDERS,ORDERS", "DestTable=ex_stop", "LoadType=0", "ErrorsToAllow=0"});
  executor_.Converter().SetProgressIntervalMs(0);
  out_.onProgress = [this](TConvertStatus& s) {
    if (s.ConvertedRows == 10) executor_.Stop();
  };
  ASSERT_TRUE(Run());
  ASSERT_EQ(executor_.Outcomes().size(), 1u);
  EXPECT_EQ(executor_.Outcomes()[0].Outcome, "Partly");
  EXPECT_EQ(executor_.Outcomes()[0].Rows, 10);
  const auto& l = out_.lines;
  EXPECT_NE(std::find(l.begin(), l.end(), "Stopped"), l.end());
  ASSERT_GE(l.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(l.end() - 8, l.end()),
            (std::vector<std::string>{"Total Convert Records: 10", "End Convert", "Total 3 tables", "Converted 1 tables",
                                      "Succeeded 0 tables", "Failed (partly) 1 tables", "Failed (partly) tables:",
                                      executor_.Outcomes()[0].Caption}));
  // The writer shared by the items is finished by the stopped item: its rows are in.
  EXPECT_EQ(Scalar("select count(*) from ex_stop"), "10");
}

TEST_F(ExecutorTest, StructOnlyTargetsMoveNoRowsAndSucceed) {
  // Existing targets with a row each: a structure-only run leaves their rows alone.
  CreateOrders("ex_so_orders");
  CreateTable("ex_so_supplier", "SUPPID int, NAME varchar(30), CITY varchar(20), PHONE varchar(20), REMARK text");
  check_->ExecSQL("insert into ex_so_orders (ORDERNO, STATUS) values (1, 'kept')");
  check_->ExecSQL("insert into ex_so_supplier (SUPPID) values (1)");
  Load("structs.ula", {"ConvertType=TableSetToTableSet", "SourceType=TableSet", "DestType=TableSet",
                       "SelectedItems=ORDERS,SUPPLIER", "TableMaps=1;ORDERS;ex_so_orders|1;SUPPLIER;ex_so_supplier",
                       "LoadType=Struct Only", "ErrorsToAllow=0"});
  ASSERT_TRUE(Run()) << ::testing::PrintToString(out_.lines);
  ASSERT_EQ(executor_.Outcomes().size(), 2u) << ::testing::PrintToString(out_.lines);
  for (const auto& o : executor_.Outcomes()) {
    EXPECT_EQ(o.Outcome, "Success") << o.Caption;
    EXPECT_EQ(o.Rows, 0);
  }
  EXPECT_EQ(out_.lines, (std::vector<std::string>{"Start Convert", "Total Convert Records: 0", "End Convert",
                                                  "Total 2 tables", "Converted 2 tables", "Succeeded 2 tables",
                                                  "Failed (partly) 0 tables"}));
  EXPECT_EQ(Rows("select ORDERNO, STATUS from ex_so_orders"), (std::vector<std::string>{"1,kept"}));
  EXPECT_EQ(Scalar("select count(*) from ex_so_supplier"), "1");
  EXPECT_FALSE(std::filesystem::exists(BadFile("orders")));
}

// Values the reader could not decode are written as NULL and told with the item's end (how
// many, where); a source shorter than its header says makes the item only partly converted.
TEST_F(ExecutorTest, UndecodableValuesAndAShortSourceAreToldWithTheItem) {
  struct Case {
    const char* file;
    int64_t rows;
    const char* outcome;
    const char* note;  // the start of the note line
    const char* place;  // a part of it that names the place
  } cases[] = {
      {"BADNUM", 39, "Success", "1 value of the source could not be decoded and was written as NULL: ",
       "BADNUM.dbf, record 3"},
      {"BADDATE", 39, "Success", "1 value of the source could not be decoded and was written as NULL: ",
       "BADDATE.dbf, record 2"},
      {"SHORT", 36, "Partly", "The source was not read whole: ", "announces 40 records, the file holds 37"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::filesystem::copy_file(std::string(VELTRASTOR_SOURCE_DIR) + "/tests/fixtures/dbf-malformed/" + c.file + ".dbf",
                               folder_ + "/" + c.file + ".dbf");
    const std::string table = std::string("ex_read_") + c.file;
    CreateTable(table, "ORDERNO int, CUSTID int, ORDERED date, TOTAL decimal(12,2), ITEMS int, STATUS varchar(10)");
    Load(std::string(c.file) + ".uld", {"ConvertType=TableToTable", "SourceType=Table", "DestType=Table",
                                        std::string("SourceTable=") + c.file, "DestTable=" + table, "LoadType=0",
                                        "ErrorsToAllow=0"});
    out_.lines.clear();
    ASSERT_TRUE(Run());
    ASSERT_EQ(executor_.Outcomes().size(), 1u);
    EXPECT_EQ(executor_.Outcomes()[0].Outcome, c.outcome);
    EXPECT_EQ(executor_.Outcomes()[0].Rows, c.rows);
    EXPECT_EQ(Scalar("select count(*) from `" + table + "`"), std::to_string(c.rows));
    const auto note = std::find_if(out_.lines.begin(), out_.lines.end(),
                                   [&](const std::string& l) { return l.rfind(c.note, 0) == 0; });
    ASSERT_NE(note, out_.lines.end()) << ::testing::PrintToString(out_.lines);
    EXPECT_NE(note->find(c.place), std::string::npos) << *note;
  }
}

// Selected tables that a several-into-several session does not convert (no entry in its table
// map) are named with why and fail; a session that converts none of its tables fails.
TEST_F(ExecutorTest, SelectedTablesWithoutAnEntryInTheTableMapAreNamedAndFail) {
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    int64_t converted, failed;
    std::vector<std::string> summary;  // the lines after "End Convert"
  } cases[] = {
      {"one of two mapped",
       {"SelectedItems=ORDERS,CUSTOMER", "TableMaps=-1;ORDERS;ex_nn_orders"},
       39,
       1,
       {"Total 2 tables", "Converted 1 tables", "Succeeded 1 tables", "Failed (partly) 1 tables",
        "Failed (partly) tables:", "CUSTOMER (not converted: no entry in the table map)"}},
      {"none mapped",
       {"SelectedItems=ORDERS"},
       0,
       1,
       {"Total 1 tables", "Converted 0 tables", "Succeeded 0 tables", "Failed (partly) 1 tables",
        "Failed (partly) tables:", "ORDERS (not converted: no entry in the table map)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CreateOrders("ex_nn_orders");
    std::vector<std::string> keys = {"ConvertType=TableSetToTableSet", "SourceType=TableSet", "DestType=TableSet",
                                     "LoadType=Append"};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    Load("nn.ula", keys);
    out_.lines.clear();
    ASSERT_TRUE(Run());
    EXPECT_EQ(executor_.TotalConvertedRows(), c.converted);
    EXPECT_EQ(executor_.FailedCount(), c.failed);
    const auto& l = out_.lines;
    auto end = std::find(l.begin(), l.end(), "End Convert");
    ASSERT_NE(end, l.end()) << ::testing::PrintToString(l);
    EXPECT_EQ(std::vector<std::string>(end + 1, l.end()), c.summary);
    EXPECT_NE(std::find(l.begin(), l.end(), c.summary.back().substr(0, c.summary.back().find(' ')) == "CUSTOMER"
                                                ? "Not converted: CUSTOMER: no entry in the table map"
                                                : "Not converted: ORDERS: no entry in the table map"),
              l.end())
        << ::testing::PrintToString(l);
  }
}

// Dates of a date column near the day-0 epoch are real dates: they arrive as they are, never
// as "no date" (NULL).
TEST_F(ExecutorTest, EarlyDatesOfADateColumnArriveAsDates) {
  std::filesystem::copy_file(std::string(VELTRASTOR_SOURCE_DIR) + "/tests/fixtures/dbf-malformed/EARLYDATE.dbf",
                             folder_ + "/EARLYDATE.dbf");
  CreateTable("ex_early", "ORDERNO int, CUSTID int, ORDERED date, TOTAL decimal(12,2), ITEMS int, STATUS varchar(10)");
  Load("early.uld", {"ConvertType=TableToTable", "SourceType=Table", "DestType=Table", "SourceTable=EARLYDATE",
                     "DestTable=ex_early", "LoadType=0", "ErrorsToAllow=0"});
  ASSERT_TRUE(Run());
  EXPECT_EQ(executor_.Outcomes()[0].Outcome, "Success");
  EXPECT_EQ(Rows("select ORDERNO, ORDERED from ex_early where ORDERNO <= 1004 order by ORDERNO"),
            (std::vector<std::string>{"1001,1899-12-31", "1002,1900-01-01", "1003,1899-12-30", "1004,2024-01-13"}));
}

// Several tables into one share the target's writer: each item's rows are settled (written,
// skipped or rejected) before the next item starts, so every item's counts are its own.
TEST_F(ExecutorTest, SeveralIntoOneCountsEachItemsOwnRows) {
  CreateTable("ex_shared", "ORDERNO int, CUSTID int, ORDERED date, TOTAL decimal(12,2), ITEMS int, STATUS varchar(10), "
                           "unique key(CUSTID)");
  Load("shared.uls", {"ConvertType=TableSetToTable", "SourceType=TableSet", "DestType=Table",
                      "SelectedItems=ORDERS,ORDERS", "DestTable=ex_shared", "LoadType=Append", "ErrorsToAllow=0"});
  ASSERT_TRUE(Run());
  ASSERT_EQ(executor_.Outcomes().size(), 2u);
  // ORDERS has 39 orders of 6 customers: the first item writes one order per customer.
  EXPECT_EQ(executor_.Outcomes()[0].Rows, 6);
  EXPECT_EQ(executor_.Outcomes()[1].Rows, 0);
  EXPECT_EQ(executor_.TotalConvertedRows(), 6);
  EXPECT_EQ(executor_.TotalSkippedRows(), 72);
  EXPECT_EQ(Scalar("select count(*) from ex_shared"), "6");
  const auto& l = out_.lines;
  EXPECT_NE(std::find(l.begin(), l.end(), "6 records    Elapsed: <t>.  33 rows skipped: the key already exists in the target."),
            l.end())
      << ::testing::PrintToString(l);
  EXPECT_NE(std::find(l.begin(), l.end(), "0 records    Elapsed: <t>.  39 rows skipped: the key already exists in the target."),
            l.end())
      << ::testing::PrintToString(l);
}


// -----------------------------------------------------------------------------------------
// Several-into-several sessions with their items in parallel.

// What a run gave, for comparing runs.
struct RunPicture {
  std::vector<std::string> lines;     // every line, in order
  std::vector<std::string> outcomes;  // caption, outcome and rows per item
  int64_t succeeded = 0, partly = 0, failed = 0, rows = 0;
  bool ok = false;
  int parallel = 0;
  std::vector<std::string> tables;    // each target's rows
  std::vector<std::string> badFile;   // the refused orders' bad-record file
};

class ParallelItemsTest : public ExecutorTest {
 protected:
  void SetUp() override {
    ExecutorTest::SetUp();
    RegisterMysqlTableCreator();
  }

  // Five items: ORDERS into a target that refuses the 8 open orders (an error limit of 5 stops
  // that item, and only it), three tables into targets the run creates, and a table whose
  // file is missing (the item fails).
  RunPicture RunSet(int parallel) {
    for (const char* t : {"CUSTOMER", "PRODUCTS", "SUPPLIER"}) {
      tables_.push_back(t);
      check_->ExecSQL(std::string("drop table if exists `") + t + "`");
    }
    CreateOrders("px_orders", true);
    std::filesystem::remove(BadFile("orders"));
    Load("px.ula", {"ConvertType=TableSetToTableSet", "SourceType=TableSet", "DestType=TableSet",
                    "SelectedItems=ORDERS,CUSTOMER,NOSUCH,PRODUCTS,SUPPLIER",
                    "TableMaps=-1;ORDERS;px_orders|-1;CUSTOMER;To Be Created|-1;NOSUCH;px_nosuch|"
                    "-1;PRODUCTS;To Be Created|-1;SUPPLIER;To Be Created",
                    "LoadType=Append", "ErrorsToAllow=5", "ParallelItems=" + std::to_string(parallel)});
    TConvertSessionExecutor executor;
    RecordingOutputer out;
    executor.SetSession(session_.get());
    executor.SetOutputer(&out);
    RunPicture p;
    p.ok = executor.Execute();
    p.lines = out.lines;
    for (const auto& o : executor.Outcomes())
      p.outcomes.push_back(o.Caption + " " + o.Outcome + " " + std::to_string(o.Rows));
    p.succeeded = executor.SucceededCount();
    p.partly = executor.PartlyCount();
    p.failed = executor.FailedCount();
    p.rows = executor.TotalConvertedRows();
    p.parallel = executor.ParallelItemsUsed();
    for (const char* t : {"px_orders", "CUSTOMER", "PRODUCTS", "SUPPLIER"}) {
      const auto rows = Rows(std::string("select * from `") + t + "` order by 1");
      p.tables.push_back(std::string(t) + ": " + ::testing::PrintToString(rows));
    }
    if (std::filesystem::exists(BadFile("orders"))) p.badFile = Lines(BadFile("orders"));
    std::sort(p.badFile.begin(), p.badFile.end());
    return p;
  }
};

TEST_F(ParallelItemsTest, ParallelAndOneAfterTheOtherGiveTheSameRowsCountsSummaryAndOutcomes) {
  const RunPicture one = RunSet(1);
  const RunPicture four = RunSet(4);
  EXPECT_EQ(one.parallel, 1);
  EXPECT_EQ(four.parallel, 4);
  EXPECT_TRUE(one.ok);
  EXPECT_EQ(four.ok, one.ok);
  EXPECT_EQ(four.outcomes, one.outcomes);
  EXPECT_EQ(one.succeeded, 3);
  EXPECT_EQ(one.partly, 1);
  EXPECT_EQ(one.failed, 1);
  EXPECT_EQ(std::tie(four.succeeded, four.partly, four.failed, four.rows),
            std::tie(one.succeeded, one.partly, one.failed, one.rows));
  EXPECT_EQ(four.tables, one.tables);
  EXPECT_EQ(one.badFile.size(), 8u);
  EXPECT_EQ(four.badFile, one.badFile);
  // The same lines; only the items' order may differ. The summary is the same to the letter.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(four.lines), sorted(one.lines));
  auto tail = [](const std::vector<std::string>& l) {
    auto at = std::find(l.begin(), l.end(), "Total Convert Records: " + std::to_string(39 - 8 + 5 + 4 + 3));
    return std::vector<std::string>(at, l.end());
  };
  ASSERT_GT(tail(one.lines).size(), 5u) << ::testing::PrintToString(one.lines);
  EXPECT_EQ(tail(four.lines), tail(one.lines));
  // Each item's lines stay together: the error-limit item's lines (its errors, the stop, its
  // end) follow one another with nothing of another item between them.
  for (const RunPicture* p : {&one, &four}) {
    const auto& l = p->lines;
    auto has = [](const char* text) {
      return [text](const std::string& x) { return x.find(text) != std::string::npos; };
    };
    auto first = std::find_if(l.begin(), l.end(), has("px_orders"));
    auto end = std::find_if(first, l.end(), has("rows can not convert."));
    ASSERT_NE(end, l.end()) << ::testing::PrintToString(l);
    for (auto it = first; it != end; ++it)
      EXPECT_EQ(it->find("CUSTOMER") == std::string::npos && it->find("PRODUCTS") == std::string::npos &&
                    it->find("SUPPLIER") == std::string::npos && it->find("NOSUCH") == std::string::npos,
                true)
          << *it << " in " << ::testing::PrintToString(l);
  }
}

// A Stop reaches every worker: the items running end "Partly", no further item starts, and
// the summary counts what ran. The two workers are held at their first tables (locked) until
// the Stop has been given.
TEST_F(ParallelItemsTest, AStopStopsEveryWorkerAndStartsNoFurtherItem) {
  std::string maps;
  for (int k = 1; k <= 6; ++k) {
    CreateOrders("px_stop" + std::to_string(k));
    maps += (k > 1 ? "|" : "") + std::string("-1;ORDERS;px_stop") + std::to_string(k);
  }
  Load("pxstop.ula", {"ConvertType=TableSetToTableSet", "SourceType=TableSet", "DestType=TableSet",
                      "SelectedItems=ORDERS", "TableMaps=" + maps, "LoadType=Append", "ErrorsToAllow=0",
                      "ParallelItems=2"});
  check_->ExecSQL("lock tables px_stop1 write, px_stop2 write");
  executor_.SetSession(session_.get());
  executor_.SetOutputer(&out_);
  bool ok = false;
  std::thread run([&] { ok = executor_.Execute(); });
  // Both workers wait for their tables.
  auto waiting = [&] {
    return std::stoi(Scalar("select count(*) from information_schema.processlist where state like '%lock%' and id <> "
                            "connection_id()"));
  };
  for (int tries = 0; tries < 300 && waiting() < 2; ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(waiting(), 2);
  executor_.Stop();
  check_->ExecSQL("unlock tables");
  run.join();
  EXPECT_TRUE(ok);
  ASSERT_EQ(executor_.Outcomes().size(), 2u) << ::testing::PrintToString(out_.lines);
  for (const auto& o : executor_.Outcomes()) EXPECT_EQ(o.Outcome, "Partly") << o.Caption;
  for (int k = 3; k <= 6; ++k) EXPECT_EQ(Scalar("select count(*) from px_stop" + std::to_string(k)), "0") << k;
  const auto& l = out_.lines;
  EXPECT_NE(std::find(l.begin(), l.end(), "Stopped"), l.end());
  auto end = std::find(l.begin(), l.end(), "End Convert");
  ASSERT_NE(end, l.end());
  EXPECT_EQ(std::vector<std::string>(end + 1, end + 5),
            (std::vector<std::string>{"Total 6 tables", "Converted 2 tables", "Succeeded 0 tables",
                                      "Failed (partly) 2 tables"}));
}


// Items that write one target table run one after the other, in their order, also in a
// parallel run: the second Replace of the same table empties it and writes its rows again,
// so both items convert every row and none is skipped as a duplicate of the other's.
TEST_F(ParallelItemsTest, ItemsOfOneTargetTableRunOneAfterTheOther) {
  CreateOrders("px_same");
  CreateOrders("px_other");
  Load("pxsame.ula", {"ConvertType=TableSetToTableSet", "SourceType=TableSet", "DestType=TableSet",
                      "SelectedItems=ORDERS", "TableMaps=-1;ORDERS;px_same|-1;ORDERS;px_same|-1;ORDERS;px_other",
                      "LoadType=Replace", "ErrorsToAllow=0", "ParallelItems=3"});
  ASSERT_TRUE(Run());
  EXPECT_EQ(executor_.ParallelItemsUsed(), 2);
  ASSERT_EQ(executor_.Outcomes().size(), 3u);
  for (const auto& o : executor_.Outcomes()) {
    EXPECT_EQ(o.Outcome, "Success") << o.Caption;
    EXPECT_EQ(o.Rows, 39) << o.Caption;
  }
  EXPECT_EQ(executor_.TotalSkippedRows(), 0);
  EXPECT_EQ(Scalar("select count(*) from px_same"), "39");
  EXPECT_EQ(Scalar("select count(*) from px_other"), "39");
}

}  // namespace
}  // namespace veltrastor
