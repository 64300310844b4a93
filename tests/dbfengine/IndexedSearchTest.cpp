// Queries over tables with production indexes written by independent tools
// (tests/fixtures/dbf-index): with IndexOnReading=ikNative the records come from the index,
// and every result must equal the one a full scan of the same table gives (the same files
// without their index). Where a term can use a tag, fewer records are read than the table has.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "EngineTestSupport.h"
#include "dbf/engine/DBFIndexFinder.h"
#include "dbf/index/DbfIndexFile.h"
#include "dbf/index/IndexFileWriter.h"
#include "platform/Text.h"

namespace veltrastor {
namespace {

namespace fs = std::filesystem;

// Copies the fixture table `stem` (table, memo and, when `withIndex`, index file) into
// `folder`; without the index the header's production-index flag is cleared, so that the
// table is read by full scans.
void CopyIndexed(const std::string& stem, const fs::path& folder, bool withIndex) {
  for (const auto& e : fs::directory_iterator(fs::path(test::FixturePath("dbf-index")))) {
    if (e.path().stem() != stem) continue;
    const std::string ext = LowerCase(e.path().extension().string());
    if (ext == ".json" || (!withIndex && (ext == ".cdx" || ext == ".mdx" || ext == ".idx"))) continue;
    fs::copy_file(e.path(), folder / e.path().filename(), fs::copy_options::overwrite_existing);
    fs::permissions(folder / e.path().filename(), fs::perms::owner_write, fs::perm_options::add);
  }
  if (!withIndex) {
    const std::string dbf = (folder / (stem + ".dbf")).string();
    std::string bytes = test::ReadWholeFile(dbf);
    bytes[28] = static_cast<char>(bytes[28] & ~1);
    test::WriteWholeFile(dbf, bytes);
  }
}

struct Query {
  const char* table;
  const char* where;
  bool narrow;  // the index must have spared reading most records
};

// Conditions over every kind of key: numbers (CDX doubles, MDX packed decimals, integers),
// dates, date-times, character keys with blanks, trailing blanks and non-ASCII bounds,
// descending tags, tags the finder must not use (unique, FOR, expressions), several terms,
// NULL and constant-free bounds taken from the table itself.
const Query kQueries[] = {
    {"hb_fox_cdx", "ID = 291", true},
    {"hb_fox_cdx", "ID = 290", true},  // a duplicated id (every 97th record)
    {"hb_fox_cdx", "ID = 0", true},
    {"hb_fox_cdx", "ID = -5", true},
    {"hb_fox_cdx", "ID = 290.0", true},
    {"hb_fox_cdx", "ID = 290.5", true},
    {"hb_fox_cdx", "ID >= 35990", true},
    {"hb_fox_cdx", "ID < 10", true},
    {"hb_fox_cdx", "ID > 35999.5", true},
    {"hb_fox_cdx", "ID BETWEEN 100 AND 200", true},
    {"hb_fox_cdx", "ID > 100 AND ID < 50", true},
    {"hb_fox_cdx", "ID IN (3, 6, 9, 97)", true},
    {"hb_fox_cdx", "ID = NULL", false},
    {"hb_fox_cdx", "ID IS NULL", false},
    {"hb_fox_cdx", "ID <> 3 AND ID < 20", true},
    {"hb_fox_cdx", "AMOUNT = (SELECT AMOUNT FROM hb_fox_cdx WHERE rowid = 100)", true},
    {"hb_fox_cdx", "AMOUNT < -9990", true},
    {"hb_fox_cdx", "AMOUNT >= 9990.5", true},
    {"hb_fox_cdx", "AMOUNT BETWEEN -1 AND 1", true},
    {"hb_fox_cdx", "AMOUNT = 0", true},
    {"hb_fox_cdx", "BORN = (SELECT BORN FROM hb_fox_cdx WHERE rowid = 5)", true},
    {"hb_fox_cdx", "BORN < '1900-06-01'", true},
    {"hb_fox_cdx", "BORN >= '2020-01-01'", true},
    {"hb_fox_cdx", "BORN > '2000-01-01 10:00'", true},
    {"hb_fox_cdx", "BORN <= '2000-01-01 10:00'", false},
    {"hb_fox_cdx", "BORN = '1950-3-1'", false},
    {"hb_fox_cdx", "BORN < '1930'", false},
    {"hb_fox_cdx", "NAME = (SELECT NAME FROM hb_fox_cdx WHERE rowid = 10)", false},  // only Upper(NAME)
    {"hb_fox_cdx", "CITY = 'Aix'", false},   // only a unique tag and an expression
    {"hb_fox_cdx", "ID < 300 AND AMOUNT < 0", true},
    {"hb_fox_cdx", "ID < 3000 AND BORN > '1950-01-01' AND AMOUNT > 5000", true},
    {"hb_fox_cdx", "ID = 291 AND BORN = '1800-01-01'", true},
    {"hb_vfp_cdx", "ID = -2999", true},
    {"hb_vfp_cdx", "ID < 0 AND ID > -100", true},
    {"hb_vfp_cdx", "ID >= 2990", true},
    {"hb_vfp_cdx", "PRICE = (SELECT PRICE FROM hb_vfp_cdx WHERE rowid = 7)", true},
    {"hb_vfp_cdx", "PRICE < -499990", true},
    {"hb_vfp_cdx", "STAMP = (SELECT STAMP FROM hb_vfp_cdx WHERE rowid = 3)", true},
    {"hb_vfp_cdx", "STAMP < '1970-02-01'", true},
    {"hb_vfp_cdx", "STAMP >= '2024-06-01 12:00:00'", true},
    {"hb_vfp_cdx", "STAMP = '2000-01-01'", true},
    {"hb_vfp_cdx", "STAMP > '2024-09'", false},  // no whole date: a scan
    {"hb_vfp_cdx", "QTY = 7", true},  // a descending tag
    {"hb_vfp_cdx", "QTY < -490", true},
    {"hb_vfp_cdx", "QTY BETWEEN -3 AND 3", true},
    {"hb_vfp_cdx", "QTY > 495 AND ID > 0", true},
    {"db4_cp852_mdx", "NAME = (SELECT NAME FROM db4_cp852_mdx WHERE rowid = 3)", true},
    {"db4_cp852_mdx", "NAME < 'M'", false},
    {"db4_cp852_mdx", "NAME >= 'Nov'", false},
    {"db4_cp852_mdx", "NAME = ''", false},
    {"db4_cp852_mdx", "NAME > 'Ž'", false},
    {"db4_cp852_mdx", "NAME = 'Novák '", false},
    {"db4_cp852_mdx", "AMOUNT = (SELECT AMOUNT FROM db4_cp852_mdx WHERE rowid = 1)", true},
    {"db4_cp852_mdx", "AMOUNT < 0", false},
    {"db4_cp852_mdx", "AMOUNT > 1000.5", false},
    {"db4_cp852_mdx", "ID = 5", true},  // a descending tag
    {"db4_cp852_mdx", "ID > 10 AND ID <= 20", false},
    {"db4_cp852_mdx", "ID < 3 OR ID > 28", false},
    {"db7_cp1251_mdx",
     "CUSTOMER_NAME_WITH_31_CHARACTER = (SELECT CUSTOMER_NAME_WITH_31_CHARACTER FROM db7_cp1251_mdx WHERE rowid = 2)",
     false},
    {"db7_cp1251_mdx", "QTY = (SELECT QTY FROM db7_cp1251_mdx WHERE rowid = 3)", true},
    {"db7_cp1251_mdx", "QTY > 5", false},
    {"db7_cp1251_mdx", "ID = 4", false},  // a unique tag: not used
};

class IndexedSearch : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* t : {"hb_fox_cdx", "hb_vfp_cdx", "db4_cp852_mdx", "db7_cp1251_mdx"}) {
      CopyIndexed(t, indexed_.Path(), true);
      CopyIndexed(t, scanned_.Path(), false);
    }
  }
  test::TempDir indexed_, scanned_;
};

TEST_F(IndexedSearch, EveryQueryGivesTheFullScansRows) {
  auto withIndex = test::Connect(indexed_.Path().string(), {{"IndexOnReading", "ikNative"}});
  auto fullScan = test::Connect(scanned_.Path().string(), {{"IndexOnReading", "ikNative"}});
  for (const Query& q : kQueries) {
    SCOPED_TRACE(std::string(q.table) + ": " + q.where);
    const std::string sql = std::string("SELECT rowid, * FROM ") + q.table + " WHERE " + q.where + " ORDER BY rowid";
    auto expected = test::Rows(*fullScan, sql);
    TDBFData* data = withIndex->Engine().GetTable(q.table)->Data();
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->IndexFile(), nullptr);
    const uint64_t before = data->RecordsRead();
    EXPECT_EQ(test::Rows(*withIndex, sql), expected);
    const uint64_t read = data->RecordsRead() - before;
    // The statement reads the table once more for a bound taken from it (a whole scan).
    if (q.narrow) {
      const uint64_t bound = std::string(q.where).find("SELECT") != std::string::npos ? data->RecordCount() : 0;
      EXPECT_LT(read, bound + data->RecordCount() / 4) << "records read: " << read;
    }
  }
}

// A table whose header announces no production index opens without looking for one, and
// an MDX with no tag in use gives no tag and no key field.
TEST_F(IndexedSearch, TablesWithoutAnIndexOrWithoutTags) {
  auto scan = test::Connect(scanned_.Path().string());
  test::Rows(*scan, "SELECT count(*) FROM db4_cp852_mdx");
  EXPECT_EQ(scan->Engine().GetTable("db4_cp852_mdx")->Data()->IndexFile(), nullptr);
  EXPECT_TRUE(scan->Engine().ReadIssues().notes.empty());

  auto table = TDBFDBase::OpenTable((indexed_.Path() / "db4_cp852_mdx.dbf").string());
  TIndexFileWriter::WriteMdx((indexed_.Path() / "db4_cp852_mdx.mdx").string(), "db4_cp852_mdx", table->LastUpdate(),
                             {});
  auto c = test::Connect(indexed_.Path().string());
  TDBFData* data = c->Engine().GetTable("db4_cp852_mdx")->Data();
  ASSERT_NE(data->IndexFile(), nullptr);
  EXPECT_EQ(data->IndexFile()->GetIndexCount(), 0);
  for (const TDBFColumn& col : data->Columns()) EXPECT_FALSE(col.field.indexed) << col.name;
  EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM db4_cp852_mdx WHERE ID > 0"), "27");
}

// The catalogue closes the files of the tables it opened, index files included; a search
// opens the index again.
TEST_F(IndexedSearch, IdleTablesGiveTheirIndexFileBack) {
  auto c = test::Connect(indexed_.Path().string());
  auto q = c->OpenMetadata(TDacMetaKind::IndexColumns, TDacRestrictions{{"TABLE_NAME", "hb_fox_cdx"}});
  TDBFData* data = c->Engine().GetTable("hb_fox_cdx")->Data();
  EXPECT_EQ(data->OpenFileCount(), 0u);
  EXPECT_FALSE(data->IndexFile()->FileOpen());
  const uint64_t before = data->RecordsRead();
  EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM hb_fox_cdx WHERE ID = 3"), "1");
  EXPECT_LT(data->RecordsRead() - before, 10u);
  EXPECT_TRUE(data->IndexFile()->FileOpen());
}

TEST_F(IndexedSearch, KeyFieldsAreTheFieldsWithATagOfTheirOwn) {
  auto c = test::Connect(indexed_.Path().string());
  struct Case {
    const char* table;
    std::vector<std::string> keys;
  } cases[] = {
      {"hb_fox_cdx", {"ID", "CITY", "AMOUNT", "BORN"}},  // not NAME: only Upper(NAME)
      {"hb_vfp_cdx", {"ID", "PRICE", "STAMP", "QTY"}},
      {"db4_cp852_mdx", {"ID", "NAME", "AMOUNT"}},  // not BORN (DTOS) nor CITY (UPPER)
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table);
    std::vector<std::string> keys;
    for (const TDBFColumn& col : c->Engine().GetTable(k.table)->Data()->Columns())
      if (col.field.indexed) keys.push_back(col.name);
    std::vector<std::string> want = k.keys;
    std::sort(want.begin(), want.end());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, want);
  }
}

// A damaged index: an error naming the index file without IgnoreIndexErrors; with it the
// table is read by a full scan and a note names the index.
TEST_F(IndexedSearch, DamagedIndexFailsOrIsSkippedWithAWarning) {
  const std::string cdx = (indexed_.Path() / "hb_fox_cdx.cdx").string();
  std::string bytes = test::ReadWholeFile(cdx);
  bytes.replace(60928 + 512, 13, "Upper( NAME ,");  // the UNAME tag's expression
  test::WriteWholeFile(cdx, bytes);
  {
    auto c = test::Connect(indexed_.Path().string());
    std::string error = test::ErrorOf(*c, "SELECT count(*) FROM hb_fox_cdx WHERE ID = 291");
    EXPECT_NE(error.find("hb_fox_cdx.cdx"), std::string::npos) << error;
    EXPECT_NE(error.find("UNAME"), std::string::npos) << error;
  }
  auto c = test::Connect(indexed_.Path().string(), {{"IgnoreIndexErrors", "True"}});
  auto full = test::Connect(scanned_.Path().string());
  const std::string sql = "SELECT rowid, ID FROM hb_fox_cdx WHERE ID = 291 ORDER BY rowid";
  EXPECT_EQ(test::Rows(*c, sql), test::Rows(*full, sql));
  auto notes = c->Engine().ReadIssues().notes;
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("hb_fox_cdx.cdx"), std::string::npos) << notes[0];
}

// An index whose entries name records the table does not have (a table cut short after the
// index was written) fails the statement, or under IgnoreIndexErrors is dropped with a note.
TEST_F(IndexedSearch, EntriesPastTheTablesEndAreDetected) {
  const std::string dbf = (indexed_.Path() / "hb_vfp_cdx.dbf").string();
  std::string bytes = test::ReadWholeFile(dbf);
  bytes[4] = 100;  // the header now announces 100 records
  bytes[5] = bytes[6] = bytes[7] = 0;
  test::WriteWholeFile(dbf, bytes);
  {
    auto c = test::Connect(indexed_.Path().string());
    std::string error = test::ErrorOf(*c, "SELECT count(*) FROM hb_vfp_cdx WHERE ID > 0");
    EXPECT_NE(error.find("names record"), std::string::npos) << error;
    EXPECT_NE(error.find("tag ID"), std::string::npos) << error;
  }
  auto c = test::Connect(indexed_.Path().string(), {{"IgnoreIndexErrors", "True"}});
  EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM hb_vfp_cdx WHERE ID > 0"),
            test::Scalar(*c, "SELECT count(*) FROM hb_vfp_cdx WHERE +ID > 0"));
  EXPECT_EQ(c->Engine().ReadIssues().notes.size(), 1u);
}

TEST_F(IndexedSearch, MissingProductionIndexReadsTheTableWithANote) {
  fs::remove(indexed_.Path() / "db4_cp852_mdx.mdx");
  auto c = test::Connect(indexed_.Path().string());
  EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM db4_cp852_mdx WHERE ID > 0"), "27");
  auto notes = c->Engine().ReadIssues().notes;
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find(".mdx file is missing"), std::string::npos) << notes[0];
}

}  // namespace
}  // namespace veltrastor

namespace veltrastor {
namespace {

// Tags with a FOR condition hold only the records it accepts: one serves a scan only when the
// scan's terms imply its condition. The index here is Harbour's, rewritten with two filtered
// tags on ID only: "ACTIVE" (Harbour's own ACTID keys) and "!DELETED()".
TEST_F(IndexedSearch, FilteredTagsServeOnlyScansThatImplyTheirCondition) {
  const std::string cdx = (indexed_.Path() / "hb_fox_cdx.cdx").string();
  {
    auto table = TDBFDBase::OpenTable((indexed_.Path() / "hb_fox_cdx.dbf").string());
    auto harbour = TDBFIndexFile::Open(cdx, *table);
    TIndexTagData active, live;
    active.name = "ACTID";
    live.name = "LIVEID";
    active.expression = live.expression = "ID";
    active.filter = "ACTIVE";
    live.filter = "!DELETED()";
    active.keyType = live.keyType = 'N';
    active.keyLength = live.keyLength = 8;
    harbour->ForEachKey(harbour->GetIndexNo("ACTID"), [&](uint32_t r, std::string_view k) {
      active.Add(k, r);
      return true;
    });
    harbour->ForEachKey(harbour->GetIndexNo("ID"), [&](uint32_t r, std::string_view k) {
      table->SetRecNo(r - 1);
      if (!table->RecordDeleted()) live.Add(k, r);
      return true;
    });
    TIndexFileWriter::WriteCdx(cdx, {active, live});
  }
  const char* cases[] = {"ID < 600", "ID < 600 AND ACTIVE = 1", "ID BETWEEN 3000 AND 3300 AND ACTIVE = TRUE",
                         "ID < 600 AND ACTIVE = 0"};
  auto withIndex = test::Connect(indexed_.Path().string());
  auto fullScan = test::Connect(scanned_.Path().string());
  for (const char* where : cases) {
    SCOPED_TRACE(where);
    const std::string sql = std::string("SELECT rowid, * FROM hb_fox_cdx WHERE ") + where + " ORDER BY rowid";
    auto expected = test::Rows(*fullScan, sql);
    EXPECT_FALSE(expected.empty());
    TDBFData* data = withIndex->Engine().GetTable("hb_fox_cdx")->Data();
    const uint64_t before = data->RecordsRead();
    EXPECT_EQ(test::Rows(*withIndex, sql), expected);
    EXPECT_LT(data->RecordsRead() - before, data->RecordCount() / 4);
  }
  // With the live-records tag gone, ID alone has only the ACTIVE tag: a full scan.
  {
    auto table = TDBFDBase::OpenTable((indexed_.Path() / "hb_fox_cdx.dbf").string());
    auto ours = TDBFIndexFile::Open(cdx, *table);
    TIndexTagData active;
    active.name = "ACTID";
    active.expression = "ID";
    active.filter = "ACTIVE";
    active.keyType = 'N';
    active.keyLength = 8;
    ours->ForEachKey(ours->GetIndexNo("ACTID"), [&](uint32_t r, std::string_view k) {
      active.Add(k, r);
      return true;
    });
    TIndexFileWriter::WriteCdx(cdx, {active});
  }
  auto onlyActive = test::Connect(indexed_.Path().string());
  TDBFData* data = onlyActive->Engine().GetTable("hb_fox_cdx")->Data();
  const std::string all = "SELECT rowid, * FROM hb_fox_cdx WHERE ID < 600 ORDER BY rowid";
  EXPECT_EQ(test::Rows(*onlyActive, all), test::Rows(*fullScan, all));
  EXPECT_GE(data->RecordsRead(), 12000u);
  const uint64_t before = data->RecordsRead();
  const std::string active = "SELECT rowid, * FROM hb_fox_cdx WHERE ID < 600 AND ACTIVE = 1 ORDER BY rowid";
  EXPECT_EQ(test::Rows(*onlyActive, active), test::Rows(*fullScan, active));
  EXPECT_LT(data->RecordsRead() - before, 1000u);
}

}  // namespace
}  // namespace veltrastor

namespace veltrastor {
namespace {

// Records appended by a tool that left the index as it was: the index is older than its
// table. The search notices (the last record is not in the tag): an error naming the tag, or
// under IgnoreIndexErrors a full scan that finds the new record, with a note.
TEST_F(IndexedSearch, AnIndexOlderThanItsTableIsNoticed) {
  for (const fs::path& folder : {indexed_.Path(), scanned_.Path()}) {
    const std::string dbf = (folder / "hb_vfp_cdx.dbf").string();
    std::string bytes = test::ReadWholeFile(dbf);
    const uint32_t count = static_cast<uint8_t>(bytes[4]) | static_cast<uint8_t>(bytes[5]) << 8;
    const uint32_t headerLen = static_cast<uint8_t>(bytes[8]) | static_cast<uint8_t>(bytes[9]) << 8;
    const uint32_t recLen = static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
    std::string record = bytes.substr(headerLen + (count - 2) * recLen, recLen);  // a live record
    record[0] = ' ';
    const int32_t id = 77777;  // ID, an I field at offset 1
    std::memcpy(record.data() + 1, &id, 4);
    bytes.insert(headerLen + count * recLen, record);
    bytes[4] = static_cast<char>((count + 1) & 0xFF);
    bytes[5] = static_cast<char>((count + 1) >> 8);
    test::WriteWholeFile(dbf, bytes);
  }
  const std::string sql = "SELECT rowid, ID FROM hb_vfp_cdx WHERE ID > 2990 ORDER BY rowid";
  {
    auto c = test::Connect(indexed_.Path().string());
    const std::string error = test::ErrorOf(*c, sql);
    EXPECT_NE(error.find("older than the table"), std::string::npos) << error;
    EXPECT_NE(error.find("tag ID"), std::string::npos) << error;
  }
  auto c = test::Connect(indexed_.Path().string(), {{"IgnoreIndexErrors", "True"}});
  auto full = test::Connect(scanned_.Path().string());
  auto rows = test::Rows(*c, sql);
  EXPECT_EQ(rows, test::Rows(*full, sql));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back()[1], "77777");
  EXPECT_EQ(c->Engine().ReadIssues().notes.size(), 1u);
}

}  // namespace
}  // namespace veltrastor
