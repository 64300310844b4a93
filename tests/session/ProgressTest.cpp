// The progress display's texts on a clock of the test's own, and the item grid's results of a
// several-item run, through displays that record what they are told.
#include <gtest/gtest.h>

#include "session/ConvertSession.h"
#include "session/Outputer.h"
#include "session/SessionObjectFactory.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

// Keeps the last values each view call received; -2 in max and pos marks a bar that was never set.
struct RecordingView : IProgressView {
  int64_t max = -2, pos = -2;
  std::string percent, status, error;
  void SetBar(int64_t m, int64_t p) override {
    max = m;
    pos = p;
  }
  void SetPercentText(const std::string& t) override { percent = t; }
  void SetStatusText(const std::string& t) override { status = t; }
  void SetErrorText(const std::string& t) override { error = t; }
};

// The row loop reports by time, so a count is seldom a multiple of the update interval: every
// report must move the bar and the texts all the same.
TEST(ProgressMonitor, EveryReportIsShownWhateverTheUpdateInterval) {
  // Percent is the share rounded to the nearest whole: 4 of 250 is 1.6 % and shows "2 %", 127 of
  // 250 is 50.8 % and shows "51 %", 101 of a million "0 %", 999999 of a million "100 %".
  const struct {
    int64_t total, done;
    const char* percent;
  } cases[] = {{250, 4, "2 %"}, {250, 127, "51 %"}, {1000000, 101, "0 %"}, {1000000, 999999, "100 %"}, {50, 7, "14 %"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    SCOPED_TRACE(c.done);
    RecordingView view;
    TGUIProgressMonitor m(&view);
    m.SetTotal(c.total);
    m.SetUpdateInterval(ProgressInterval(c.total));
    m.Progress(c.done);
    EXPECT_EQ(view.pos, c.done);
    EXPECT_EQ(view.max, c.total);
    EXPECT_EQ(view.percent, c.percent);
    EXPECT_EQ(view.status.rfind(std::to_string(c.done) + " records / " + std::to_string(c.total) + " records", 0), 0u)
        << view.status;
  }
}

// Elapsed and remaining times as hh:mm:ss (seconds rounded half to even), and the rate.
TEST(ProgressMonitor, StatusTextWithTimesAndRate) {
  // Worked: 125 rows in 2.5 s are 50 rows/s, and the 125 rows left take 2.5 s, shown as 02 by
  // rounding half to even; 100000 rows in 59.6 s give 1678 rows/s and 119.2 s left, 00:01:59; 1.5
  // s rounds to 02; 1000 rows in 3725.4 s are 0.27 rows/s, shown as 0.
  const struct {
    int64_t total, done;
    double elapsedMs;
    const char* status;
  } cases[] = {
      {250, 125, 2500, "125 records / 250 records    Elapsed: 00:00:02    Remaining: 00:00:02    Rows/s: 50"},
      {1000, 0, 0, "0 records / 1000 records    Elapsed: 00:00:00    Remaining: 00:00:00    Rows/s: 0"},
      {1000, 1000, 3725400, "1000 records / 1000 records    Elapsed: 01:02:05    Remaining: 00:00:00    Rows/s: 0"},
      {300000, 100000, 59600, "100000 records / 300000 records    Elapsed: 00:01:00    Remaining: 00:01:59    Rows/s: 1678"},
      {300000, 150000, 1500, "150000 records / 300000 records    Elapsed: 00:00:02    Remaining: 00:00:02    Rows/s: 100000"},
      // A reader that cannot count: "> " + count, and no remaining time.
      {-1, 41, 4000, "41 records / > 41 records    Elapsed: 00:00:04    Remaining: 00:00:00    Rows/s: 10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    RecordingView view;
    TGUIProgressMonitor m(&view);
    // The monitor reads time from this lambda, which holds now by reference, so moving now after
    // SetStartTime fixes the elapsed time exactly, with no real clock involved.
    double now = 1000;
    m.SetClock([&] { return now; });
    m.SetStartTime(now);
    m.SetTotal(c.total);
    now += c.elapsedMs;
    m.Progress(c.done);
    EXPECT_EQ(view.status, c.status);
    EXPECT_EQ(m.StatusText(), c.status);
  }
}

// The rate is rows divided by seconds, rounded to the nearest whole: 1 row in 3 ms is 333.3 and
// shows 333, 2 rows 666.7 and 667; an elapsed time of zero or below gives "0".
TEST(ProgressMonitor, RateText) {
  const struct {
    int64_t done;
    double ms;
    const char* text;
  } cases[] = {{0, 1000, "0"}, {10, 0, "0"}, {10, -5, "0"}, {1, 3, "333"}, {2, 3, "667"}, {1234567, 1000, "1234567"}};
  for (const auto& c : cases) EXPECT_EQ(RateText(c.done, c.ms), c.text) << c.done << " in " << c.ms;
}

// The monitor of items (several-item runs) counts items: no rows per second there.
TEST(ProgressBatchOutputer, ShowsNoRate) {
  // Counting items, the status shows items done and in all and, unlike the row monitor, no rate,
  // so no "/s" appears.
  RecordingView view;
  TProgressBatchOutputer b(&view, "tables");
  b.Start();
  b.SetItemCount(2);
  b.SetItem("A");
  b.SetOutcome("Success");
  b.SetTarget("a");
  EXPECT_NE(view.status.find("1 tables / 2 tables"), std::string::npos) << view.status;
  EXPECT_EQ(view.status.find("/s"), std::string::npos) << view.status;
}

// Only the exact words map to their roles: the lower-case "success" and any other word give Other,
// and an empty word gives None.
TEST(OutcomeRole, ByWord) {
  const std::pair<const char*, TOutcomeRole> cases[] = {{"Failed", TOutcomeRole::Failed},
                                                        {"Partly", TOutcomeRole::Partly},
                                                        {"Success", TOutcomeRole::Success},
                                                        {"Skipped", TOutcomeRole::Other},
                                                        {"success", TOutcomeRole::Other},
                                                        {"", TOutcomeRole::None}};
  for (auto [word, role] : cases) EXPECT_EQ(OutcomeRoleOf(word), role) << word;
}

// Records every grid call as text, the role as its number, so a test can compare the whole
// sequence of calls in order.
struct RecordingGrid : IItemGrid {
  std::vector<std::string> calls;
  void AddRow(const std::string& item) override { calls.push_back("AddRow " + item); }
  void ClearResults() override { calls.push_back("ClearResults"); }
  void SetOutcome(int row, const std::string& outcome, TOutcomeRole role) override {
    calls.push_back("SetOutcome " + std::to_string(row) + " " + outcome + " " + std::to_string(static_cast<int>(role)));
  }
  void SetRows(int row, int64_t rows) override {
    calls.push_back("SetRows " + std::to_string(row) + " " + std::to_string(rows));
  }
  void SetTarget(int row, const std::string& target) override {
    calls.push_back("SetTarget " + std::to_string(row) + " " + target);
  }
};

// An exact match wins over one that ignores case, so "ORDERS" finds row 1 though row 0 matches it
// ignoring case; otherwise the first row matching ignoring case is taken. A trailing blank is
// kept, so "Orders " finds nothing, and neither does an empty name. The grid is null and only
// FindRow is called.
TEST(GridBatchOutputer, FindsTheItemsRowExactlyFirstThenIgnoringCase) {
  TGridBatchOutputer out(nullptr, StringList(std::vector<std::string>{"Orders", "ORDERS", "customer", "Émile"}));
  const std::pair<const char*, int> cases[] = {{"ORDERS", 1},  {"Orders", 0}, {"orders", 0}, {"CUSTOMER", 2},
                                               {"customer", 2}, {"Émile", 3},  {"Orders ", -1}, {"", -1}};
  for (auto [name, row] : cases) EXPECT_EQ(out.FindRow(name), row) << name;
}

// A run as the executor reports it: Start clears the results, then per item SetItem,
// SetOutcome, SetItemRows (not for "Failed") and SetTarget; an item the grid did not list
// gets a row of its own at the end.
TEST(GridBatchOutputer, WritesEachItemsResultIntoItsRow) {
  // In the calls Failed, Partly and Success show as roles 1, 2 and 3; SetItemCount and Finish make
  // no grid call, and the unlisted SUPPLIER gets row 2 through AddRow, which FindRow then finds
  // ignoring case.
  RecordingGrid grid;
  TGridBatchOutputer out(&grid, StringList(std::vector<std::string>{"ORDERS", "CUSTOMER"}));
  out.Start();
  out.SetItemCount(3);
  // "customer" finds the listed "CUSTOMER" ignoring case, so its results go to row 1.
  out.SetItem("customer");
  out.SetOutcome("Failed");
  out.SetTarget("all_rows");
  out.SetItem("ORDERS");
  out.SetOutcome("Partly");
  out.SetItemRows(31);
  out.SetTarget("all_rows");
  out.SetItem("SUPPLIER");
  out.SetOutcome("Success");
  out.SetItemRows(0);
  out.SetTarget("all_rows");
  out.Finish(31);
  EXPECT_EQ(grid.calls, (std::vector<std::string>{"ClearResults", "SetOutcome 1 Failed 1", "SetTarget 1 all_rows",
                                                  "SetOutcome 0 Partly 2", "SetRows 0 31", "SetTarget 0 all_rows",
                                                  "AddRow SUPPLIER", "SetOutcome 2 Success 3", "SetRows 2 0",
                                                  "SetTarget 2 all_rows"}));
  EXPECT_EQ(out.FindRow("supplier"), 2);
}

TEST(SessionItemNames, TheChosenTablesOfASetElseTheOneSourceItem) {
  // The session classes are registered before the factory reads any file.
  RegisterSessionClasses();
  TOstrevinSessionObjectFactory factory;
  test::TempDir dir;
  const struct {
    const char* file;
    const char* keys;
    std::vector<std::string> names;
  } cases[] = {
      {"one.uld", "ConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\nSourceTable=ORDERS\r\n", {"ORDERS"}},
      {"set.uls",
       "ConvertType=TableSetToTable\r\nSourceType=TableSet\r\nDestType=Table\r\nSelectedItems=ORDERS,CUSTOMER,Supplier\r\n",
       {"ORDERS", "CUSTOMER", "Supplier"}},
      {"all.ula",
       "ConvertType=TableSetToTableSet\r\nSourceType=TableSet\r\nDestType=TableSet\r\nSelectedItems=PRODUCTS\r\n",
       {"PRODUCTS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Each file holds a [Load] section with CRLF line ends; a single-table session yields its
    // SourceTable, a set its SelectedItems split at the commas, in order and with case kept.
    test::WriteWholeFile(dir.File(c.file), std::string("[Load]\r\n") + c.keys);
    auto session = factory.ReadSession(dir.File(c.file));
    EXPECT_EQ(SessionItemNames(*session).Items(), c.names);
  }
}

}  // namespace
}  // namespace veltrastor
