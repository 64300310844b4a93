// The result store behind the data grid (packed rows, spill file, row cap), the CSV and
// tab-separated writers, and stopping a running statement on the MySQL test server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "dac/MysqlConnection.h"
#include "dac/ResultStore.h"
#include "dac/ResultText.h"
#include "platform/Errors.h"
#include "support/MysqlTestSupport.h"
#include "support/TestSupport.h"

using namespace veltrastor;
namespace fs = std::filesystem;

namespace {

std::string RowText(int64_t r) { return "row " + std::to_string(r) + std::string(static_cast<size_t>(r % 37), 'x'); }

fs::path TempDir(const std::string& name) {
  fs::path p = fs::temp_directory_path() / ("vt-grid-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

}  // namespace

// TResultStore(4) makes a store of four columns. The null flags are passed beside the values, so
// an empty string flagged false is a value and an empty string flagged true is NULL.
TEST(ResultStore, KeepsNullApartFromEmptyAndBytesAsTheyAre) {
  TResultStore s(4);
  // Built with an explicit length of 3 so the NUL byte inside is kept; constructing from the char
  // literal alone would stop at the NUL.
  const std::string withNul("a\0b", 3);
  ASSERT_TRUE(s.Append({"", "Zürich", withNul, ""}, {false, false, false, true}));
  // One value and an empty flag vector: the checks below show the remaining columns of this row
  // read as NULL.
  ASSERT_TRUE(s.Append({"1"}, {}));  // missing cells are NULL
  EXPECT_EQ(s.RowCount(), 2);
  std::string v;
  EXPECT_TRUE(s.Cell(0, 0, v));
  EXPECT_EQ(v, "");
  EXPECT_TRUE(s.Cell(0, 1, v));
  EXPECT_EQ(v, "Zürich");
  EXPECT_TRUE(s.Cell(0, 2, v));
  EXPECT_EQ(v, withNul);
  // Cell returns false for a NULL cell, the same result as for a missing row or column, so only
  // IsNull tells these cases apart.
  EXPECT_FALSE(s.Cell(0, 3, v));
  EXPECT_TRUE(s.IsNull(0, 3));
  EXPECT_FALSE(s.IsNull(0, 0));
  EXPECT_TRUE(s.IsNull(1, 2));
  EXPECT_FALSE(s.Cell(2, 0, v));   // no such row
  EXPECT_FALSE(s.Cell(0, 4, v));   // no such column
  std::vector<std::string> cells;
  std::vector<bool> nulls;
  // Row fills both vectors for the whole row; the NULL cell comes back as an empty string with its
  // flag set.
  s.Row(0, cells, nulls);
  EXPECT_EQ(cells, (std::vector<std::string>{"", "Zürich", withNul, ""}));
  EXPECT_EQ(nulls, (std::vector<bool>{false, false, false, true}));
}

// The second constructor argument is the memory budget in bytes; older chunks of rows beyond it
// are moved to a spill file.
TEST(ResultStore, SpillsOldChunksAndReadsThemBackWithinItsBound) {
  const size_t budget = 2u << 20;
  TResultStore s(2, budget);
  const int64_t rows = 300000;  // about 14 MB of row data: most of it goes to the spill file
  for (int64_t r = 0; r < rows; ++r) {
    // BeginRow, AddCell and EndRow build a row cell by cell, as an alternative to Append.
    s.BeginRow();
    const std::string text = RowText(r);
    s.AddCell(std::to_string(r), false);
    // Every thousandth row (0, 1000, 2000, ...) has a NULL second cell.
    s.AddCell(text, r % 1000 == 0);
    ASSERT_TRUE(s.EndRow());
    // The bound is checked every 50000 rows while appending, so it must hold during growth and not
    // only at the end.
    if (r % 50000 == 0) ASSERT_LE(s.MemoryUsed(), s.MemoryBound());
  }
  EXPECT_EQ(s.RowCount(), rows);
  // 6u << 20 is 6 MiB. With a 2 MiB budget and about 14 MB of rows, at least this much must have
  // gone to the spill file.
  EXPECT_GT(s.SpilledBytes(), 6u << 20);
  // Rows from everywhere, out of order, then every row in order.
  std::string v;
  // The reads jump between the first rows, the last row and the middle, so chunks are read back in
  // no particular order.
  for (int64_t r : {int64_t{0}, rows - 1, int64_t{123457}, int64_t{1}, int64_t{200000}, int64_t{5}}) {
    ASSERT_TRUE(s.Cell(r, 0, v));
    EXPECT_EQ(v, std::to_string(r));
    // Cell's result also reports NULL: rows 0 and 200000 are multiples of 1000, so their second
    // cell must return false.
    EXPECT_EQ(s.Cell(r, 1, v), r % 1000 != 0);
    if (r % 1000) EXPECT_EQ(v, RowText(r));
  }
  // A full pass in order after the scattered reads checks that reloading chunks keeps every row at
  // its position.
  for (int64_t r = 0; r < rows; ++r) {
    ASSERT_TRUE(s.Cell(r, 0, v));
    ASSERT_EQ(v, std::to_string(r));
  }
  EXPECT_LE(s.MemoryUsed(), s.MemoryBound());
  // The reported bound may exceed the budget by two chunks, 8 bytes per row and 4096 bytes. With
  // 300000 rows the per-row term alone is 2,400,000 bytes.
  EXPECT_LE(s.MemoryBound(), budget + 2 * TResultStore::kChunkSize + rows * 8 + 4096);
}

TEST(ResultStore, StopsAtTheRowCapAndSaysSo) {
  // The third argument is the row cap, here 3 rows.
  TResultStore s(1, TResultStore::kDefaultMemoryBudget, 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.Append({"v"}, {}));
  EXPECT_FALSE(s.Truncated());
  // Only the fourth Append, the first past the cap, is refused. Truncated turns true at this
  // point, not when the cap is merely reached.
  EXPECT_FALSE(s.Append({"w"}, {}));
  EXPECT_TRUE(s.Truncated());
  EXPECT_EQ(s.RowCount(), 3);
}

// CSV quotes a comma but not a tab, and the tab-separated form does the opposite. Both quote
// double quotes and line breaks, doubling inner quotes. NULL and the empty string both write as
// nothing.
TEST(ResultText, CsvAndTabFieldsQuoteWhatNeedsIt) {
  struct Case {
    std::string value;
    bool null;
    std::string csv, tsv;
  } cases[] = {
      {"plain", false, "plain", "plain"},
      {"", false, "", ""},
      {"", true, "", ""},
      {"a,b", false, "\"a,b\"", "a,b"},
      {"say \"hi\"", false, "\"say \"\"hi\"\"\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", false, "\"two\r\nlines\"", "\"two\r\nlines\""},
      {"tab\there", false, "tab\there", "\"tab\there\""},
      {"Gr\xC3\xBC\xC3\x9F" "e", false, "Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
  };
  for (const Case& c : cases) {
    std::string csv, tsv;
    AppendCsvField(csv, c.value, c.null);
    AppendTsvField(tsv, c.value, c.null);
    EXPECT_EQ(csv, c.csv) << c.value;
    EXPECT_EQ(tsv, c.tsv) << c.value;
  }
}

TEST(ResultText, CsvFileIsWrittenWholeOrNotAtAll) {
  const fs::path dir = TempDir("csv");
  std::vector<std::vector<const char*>> rows = {{"1", "a,b", nullptr}, {"2", "say \"hi\"", "x\ny"}, {"3", "", "\xC3\xA9"}};
  // The reader returns false for NULL; nullptr in the table marks a NULL cell.
  TCellReader cell = [&](int64_t r, int c, std::string& out) {
    const char* v = rows[static_cast<size_t>(r)][static_cast<size_t>(c)];
    out = v ? v : "";
    return v != nullptr;
  };
  const std::string file = (dir / "out.csv").string();
  // The arguments are the path, the header names, the row count and the cell reader.
  ASSERT_TRUE(WriteCsvFile(file, {"id", "name,full", "note"}, 3, cell));
  // Rows end in CRLF, while the bare LF inside "x\ny" stays within quotes. Row 1's NULL third cell
  // writes as nothing after the last comma.
  EXPECT_EQ(test::ReadWholeFile(file),
            "id,\"name,full\",note\r\n1,\"a,b\",\r\n2,\"say \"\"hi\"\"\",\"x\ny\"\r\n3,,\xC3\xA9\r\n");
  EXPECT_FALSE(fs::exists(file + ".part"));

  // Cancelled: the earlier complete file stays as it was, no part file is left.
  TCellReader many = [](int64_t r, int, std::string& out) {
    out = std::to_string(r);
    return true;
  };
  const std::string before = test::ReadWholeFile(file);
  // The fifth argument gets a row number and returns whether to go on. It returns false from 2000
  // on, so the write stops part way and WriteCsvFile returns false.
  EXPECT_FALSE(WriteCsvFile(file, {"n"}, 5000, many, [](int64_t n) { return n < 2000; }));
  EXPECT_EQ(test::ReadWholeFile(file), before);
  EXPECT_FALSE(fs::exists(file + ".part"));

  // A folder that is not there: an error naming the file, and no file.
  const std::string bad = (dir / "missing" / "out.csv").string();
  // A missing folder is reported by throwing Error rather than by returning false, and the message
  // contains the full path.
  try {
    WriteCsvFile(bad, {"n"}, 10, many);
    FAIL() << "wrote into a missing folder";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(bad));
  EXPECT_FALSE(fs::exists(bad + ".part"));

  // A failing row read: no file either.
  TCellReader broken = [](int64_t r, int, std::string& out) {
    // A read failure at row 1500, halfway through; the exception propagates out of WriteCsvFile.
    if (r == 1500) throw Error("spill file unreadable");
    out = "v";
    return true;
  };
  const std::string third = (dir / "third.csv").string();
  EXPECT_THROW(WriteCsvFile(third, {"n"}, 3000, broken), Error);
  EXPECT_FALSE(fs::exists(third));
  EXPECT_FALSE(fs::exists(third + ".part"));
  fs::remove_all(dir);
}

TEST(MysqlCancel, KillQueryStopsASleepWithinASecond) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  auto conn = test::OpenTestMysql(server);
  std::atomic<bool> done{false};
  std::string failure;
  const auto t0 = std::chrono::steady_clock::now();
  // The statement runs on its own thread because Next blocks until sleep(30) ends, so the cancel
  // has to come from this thread on the same connection object.
  std::thread worker([&] {
    try {
      auto q = conn->NewQuery();
      q->SetSQL("select sleep(30)");
      q->Open();
      while (q->Next()) {
      }
      q->Close();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    done = true;
  });
  // The pause gives the worker time to start the statement before CancelRunning is called.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string error;
  const auto c0 = std::chrono::steady_clock::now();
  // CancelRunning reports the reason for a failure through the string pointer.
  EXPECT_TRUE(conn->CancelRunning(&error)) << error;
  EXPECT_LT(std::chrono::steady_clock::now() - c0, std::chrono::seconds(1));
  worker.join();
  // 1500 ms covers the 300 ms pause plus the cancel, far short of the 30 seconds the sleep would
  // take.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1500)) << failure;
  // The connection stays usable.
  EXPECT_EQ(test::QueryRows(*conn, "select 1+1", "", ""), std::vector<std::string>{"2"});

  // A connection that was never opened: CancelRunning returns false and its error text says "Not
  // connected".
  TMysqlConnection closed;
  EXPECT_FALSE(closed.CancelRunning(&error));
  EXPECT_NE(error.find("Not connected"), std::string::npos) << error;
}
