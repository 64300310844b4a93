// The outputs of a run: the unattended log lines, and the progress display's arithmetic
// through a view that records what it is told to show.
#include <gtest/gtest.h>

#include <regex>

#include "session/ConvertStatus.h"
#include "session/Outputer.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

// Keeps the last values each view call received. max and pos start at -2, which no expectation
// here matches, so a bar that was never set fails the checks; barUpdates counts the SetBar calls.
struct RecordingView : IProgressView {
  int64_t max = -2, pos = -2;
  std::string percent, status, error;
  int barUpdates = 0;
  void SetBar(int64_t m, int64_t p) override {
    max = m;
    pos = p;
    ++barUpdates;
  }
  void SetPercentText(const std::string& t) override { percent = t; }
  void SetStatusText(const std::string& t) override { status = t; }
  void SetErrorText(const std::string& t) override { error = t; }
};

// For each match of a bracketed prefix, a blank, some text and a CRLF end, collects the text
// between the blank and the CR, so the line prefixes drop out of the comparison.
std::vector<std::string> LogMessages(const std::string& file) {
  std::vector<std::string> out;
  std::string text = test::ReadWholeFile(file);
  std::regex line(R"(\[[^\]]+\] ([^\r]*)\r\n)");
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) out.push_back((*it)[1]);
  return out;
}

// The start writes no message line, so the expected list begins with the error; the stop message,
// both captions and the summary then follow in the order they were fired.
TEST(LogConvertOutputer, WritesErrorsStopsAndTheItemSummary) {
  test::TempDir dir;
  TLogConvertOutputer out(dir.File("run.log"));
  TConvertStatus status;
  out.Attach(status);
  status.Reset();
  status.FireStart();
  status.LastErrorMessage = "Write Data Error, at:  Row 3";
  status.FireError();
  status.StopMessage = "Maxinum error count (1) exceeded. ";
  status.FireStop();
  status.SourceCaption = "From Table: ORDERS";
  status.TargetCaption = "To Table: shop.orders";
  status.ConvertedRows = 38;
  status.ErrorCount = 2;
  // 3725400 ms is 1 h, 2 min and 5.4 s, which the summary shows as 01:02:05.
  status.EndTime = status.StartTime + 3725400;
  status.FireEnd();
  EXPECT_EQ(LogMessages(dir.File("run.log")),
            (std::vector<std::string>{"Write Data Error, at:  Row 3", "Maxinum error count (1) exceeded. ",
                                      "From Table: ORDERS", "To Table: shop.orders",
                                      "38 records    Elapsed: 01:02:05.  2 rows can not convert."}));
}

// An empty file name gives the outputer nowhere to write; the test passes as long as FireEnd does
// not throw.
TEST(LogConvertOutputer, WithoutAnyLogFileNothingIsWritten) {
  TLogConvertOutputer out("");
  TConvertStatus status;
  out.Attach(status);
  status.FireEnd();  // no file, no error
  SUCCEED();
}

// The interval is about a hundredth of the total, kept between 1 and 100: 250 gives 3, 1000000
// stays at 100, and totals up to 100 give 1, as does an unknown total of -1.
TEST(ProgressMonitor, UpdateIntervalFollowsTheTotal) {
  const std::pair<int64_t, int64_t> cases[] = {{50, 1}, {99, 1}, {100, 1}, {250, 3}, {10000, 100},
                                               {10001, 100}, {1000000, 100}, {-1, 1}};
  for (auto [total, interval] : cases) EXPECT_EQ(ProgressInterval(total), interval) << total;
}

// 126 of 250 is 50.4 %, shown as "50 %"; the clock is real here, so only the start of the elapsed
// time is checked.
TEST(ProgressMonitor, KnownTotalShowsPercentAndRemaining) {
  RecordingView view;
  TGUIProgressMonitor m(&view);
  m.SetStartTime(TConvertStatus::NowMs());
  m.SetTotal(250);
  m.SetUpdateInterval(ProgressInterval(250));
  m.Progress(126);
  EXPECT_EQ(view.pos, 126);
  EXPECT_EQ(view.max, 250);
  EXPECT_EQ(view.percent, "50 %");
  EXPECT_EQ(view.status.rfind("126 records / 250 records    Elapsed: 00:00:0", 0), 0u) << view.status;
}

// With a total of -1 the bar's maximum stays one past the count (41 gives 42), so it never fills;
// Finish then sets both ends to the final count.
TEST(ProgressMonitor, UnknownTotalGrowsTheBarAndShowsNoRemainingTime) {
  RecordingView view;
  TGUIProgressMonitor m(&view);
  m.SetStartTime(TConvertStatus::NowMs());
  m.SetTotal(-1);
  m.Progress(41);
  EXPECT_EQ(view.max, 42);
  EXPECT_EQ(view.pos, 41);
  EXPECT_EQ(view.percent, "");
  EXPECT_NE(view.status.find("41 records / > 41 records"), std::string::npos) << view.status;
  EXPECT_NE(view.status.find("Remaining: 00:00:00"), std::string::npos) << view.status;
  m.Finish(57);
  EXPECT_EQ(view.max, 57);
  EXPECT_EQ(view.pos, 57);
}

TEST(ProgressConvertOutputer, EndTextAndErrorText) {
  RecordingView view;
  // Collects the lines of the message box; the end text is the last one appended.
  struct Box : IMessageBox {
    std::vector<std::string> lines;
    void Clear() override { lines.clear(); }
    void AppendLine(const std::string& t) override { lines.push_back(t); }
  } box;
  TProgressConvertOutputer out(&view, &box);
  TConvertStatus status;
  out.Attach(status);
  out.Reset();
  status.Reset();
  status.TotalRows = 10;
  status.FireStart();
  status.ConvertedRows = 8;
  status.ErrorCount = 2;
  status.LastErrorMessage = "Write Data Error";
  status.SourceCaption = "From Table: A";
  status.TargetCaption = "To Table: b";
  // 2500 ms shows as 00:00:02, and 8 rows of a total of 10 give "80 %".
  status.EndTime = status.StartTime + 2500;
  status.FireEnd();
  EXPECT_EQ(box.lines.back(),
            "8 records,    Elapsed: 00:00:02.    From Table: A,    To Table: b.    2 rows can not convert.");
  EXPECT_EQ(view.error, "Error, please see log.    ");
  EXPECT_EQ(view.percent, "80 %");
}

// Of the three items only the "Failed" one is not counted, so two are done; Finish adds the total
// records to the status.
TEST(ProgressBatchOutputer, CountsItemsThatDidNotFail) {
  RecordingView view;
  TProgressBatchOutputer b(&view, "tables");
  b.Start();
  b.SetItemCount(3);
  for (const char* outcome : {"Success", "Failed", "Partly"}) {
    b.SetItem("T");
    b.SetOutcome(outcome);
    b.SetTarget("t");
  }
  EXPECT_EQ(b.ItemsDone(), 2);
  EXPECT_NE(view.status.find("2 tables / 3 tables"), std::string::npos) << view.status;
  b.Finish(1234);
  EXPECT_NE(view.status.find("    Total Records: 1234"), std::string::npos);
}

}  // namespace
}  // namespace veltrastor
