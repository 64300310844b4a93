// The reader over a DBF folder counts a statement's rows before it reads them (progress, Skip
// rows, a window of rows): the count must be the number of rows it then reads, whether the
// statement reads a whole table (counted in the file) or not (counted by SQLite), with records
// deleted, in a window of rows, and for a table without rows.
#include <gtest/gtest.h>

#include <filesystem>

#include "dbf/engine/DBFConnection.h"
#include "dbf/source/DBFClassInit.h"
#include "io/readers/FilterDataReader.h"
#include "io/readers/UniDBReader.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

namespace fs = std::filesystem;

int64_t RowsRead(TDataReader& r) {
  int64_t n = 0;
  for (; r.HasRow(); r.Next()) ++n;
  return n;
}

class DbfReaderCount : public testing::Test {
 protected:
  void SetUp() override {
    // harbour/hb_six_smt (tests/fixtures/dbf): 400 records, every 19th deleted.
    const fs::path from = test::FixturePath("dbf/harbour");
    for (const char* ext : {".dbf", ".smt"})
      fs::copy_file(from / (std::string("hb_six_smt") + ext), dir_.Path() / (std::string("T") + ext));
    RegisterDbfDBClasses();
    connection_.Database = dir_.Path().string();
    connection_.Open();
    reader_.SetConnection(&connection_);
  }

  test::TempDir dir_;
  TDBFConnection connection_;
  TUniDBReader reader_;
};

TEST_F(DbfReaderCount, CountIsTheRowsReadForWholeAndFilteredStatements) {
  struct Case {
    const char* sql;
    int64_t rows;
  } cases[] = {
      {"select * from T", 379},
      {"select * from T where rowid > 20", 360},
      {"select * from T order by rowid desc", 379},
      {"delete from T where rowid <= 3; select * from T", 376},
      {"delete from T; select * from T", 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sql);
    reader_.ItemKind = "Query";
    reader_.SQL = k.sql;
    reader_.Open();
    EXPECT_EQ(reader_.RecordCount(), k.rows);
    EXPECT_EQ(RowsRead(reader_), k.rows);
    reader_.Close();
  }
}

TEST_F(DbfReaderCount, WindowOfRowsOverACountedTable) {
  struct Case {
    int64_t limit, start, rows;
  } cases[] = {{10, 1, 10}, {1000, 370, 10}, {5, 379, 1}, {5, 380, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(std::to_string(k.limit) + " from " + std::to_string(k.start));
    reader_.ItemKind = "Table";
    reader_.SQL = "select * from T";
    reader_.Open();
    TPartRowDataReader part(reader_, k.limit, k.start);
    EXPECT_EQ(part.RecordCount(), k.rows);
    part.GotoIndex(1);
    EXPECT_EQ(RowsRead(part), k.rows);
    reader_.Close();
  }
}

TEST_F(DbfReaderCount, SampleOfATableCountsTheWholeTable) {
  reader_.ItemKind = "Table";
  reader_.SQL = "select * from T";
  reader_.OpenFirst(5);
  EXPECT_EQ(reader_.RecordCount(), 379);
  EXPECT_TRUE(reader_.HasRow());
}

}  // namespace
}  // namespace veltrastor
