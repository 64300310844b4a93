// Writing tables with a production index through the engine: after every INSERT, UPDATE and
// DELETE each tag holds exactly the entries a rebuild from the table gives (the key of every
// record its FOR condition accepts, computed from the tag's expression, sorted; a unique tag
// keeps the first record of each key), a tag with a FOR condition names the records an SQL
// query with the same condition selects,
// queries served by the index (IndexOnReading=ikNative) give the full scan's rows, and a
// rollback returns the index file to its bytes. Tables: the index fixtures written by
// independent tools (tests/fixtures/dbf-index) and small tables given an index here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>

#include "EngineTestSupport.h"
#include "dbf/DbfTable.h"
#include "dbf/DbfTableWriter.h"
#include "dbf/engine/DBFKeyCalculator.h"
#include "dbf/index/DbfIndexFile.h"
#include "dbf/index/IndexFileWriter.h"
#include "platform/Text.h"

namespace veltrastor {
namespace {

namespace fs = std::filesystem;
using test::ErrorOf;
using test::Rows;

using test::Exec;
using test::FolderBytes;

void CopyFixture(const std::string& stem, const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(fs::path(test::FixturePath("dbf-index")))) {
    if (e.path().stem() != stem || e.path().extension() == ".json") continue;
    fs::copy_file(e.path(), folder / e.path().filename(), fs::copy_options::overwrite_existing);
    fs::permissions(folder / e.path().filename(), fs::perms::owner_write, fs::perm_options::add);
  }
}

// Every tag of the index beside `dbf` against a rebuild from the table's records; with
// `agreeing`, only the tags it names, and the tags that agree are put there.
void ExpectIndexMatchesTable(TDBFConnection& c, const fs::path& dbf, const std::string& indexExt,
                             std::vector<std::string>* agreeing = nullptr, bool learn = false) {
  auto table = TDBFDBase::OpenTable(dbf.string());
  const std::string indexPath = FindSiblingFile(dbf.string(), indexExt);
  ASSERT_FALSE(indexPath.empty());
  std::unique_ptr<TDBFIndexFile> index;
  try {
    index = TDBFIndexFile::Open(indexPath, *table);  // an MDX older than its table fails here
  } catch (const std::exception& e) {
    FAIL() << e.what();
  }
  for (int i = 0; i < index->GetIndexCount(); ++i) {
    const TDBFIndexTag& tag = index->Tag(i);
    if (agreeing && !learn && std::find(agreeing->begin(), agreeing->end(), tag.name) == agreeing->end()) continue;
    SCOPED_TRACE("tag " + tag.name + " = " + tag.expression);
    TDBFKeyCalculator calc(c.Engine().Handle(), tag, index->FileType(), *table);
    using Entry = std::pair<std::string, uint32_t>;
    std::vector<Entry> want, got;
    std::string key;
    for (table->First(); !table->Eof(); table->Next()) {
      if (!calc.Accepts(*table)) continue;
      calc.Compute(*table, key);
      want.emplace_back(key, uint32_t(table->RecNo() + 1));
    }
    std::stable_sort(want.begin(), want.end(),
                     [&](const Entry& a, const Entry& b) { return index->CompareKeys(i, a.first, b.first) < 0; });
    if (tag.unique) {
      std::vector<Entry> first;
      for (const Entry& e : want)
        if (first.empty() || index->CompareKeys(i, first.back().first, e.first) != 0) first.push_back(e);
      want = std::move(first);
    }
    index->ForEachKey(i, [&](uint32_t r, std::string_view k) {
      got.emplace_back(std::string(k), r);
      return true;
    });
    size_t differ = 0;
    if (learn) {
      bool same = got.size() == want.size();
      for (size_t n = 0; same && n < got.size(); ++n)
        same = got[n].second == want[n].second && index->CompareKeys(i, got[n].first, want[n].first) == 0;
      if (same) agreeing->push_back(tag.name);
      continue;
    }
    ASSERT_EQ(got.size(), want.size());
    for (size_t n = 0; n < got.size(); ++n)
      if (got[n].second != want[n].second || index->CompareKeys(i, got[n].first, want[n].first) != 0)
        if (++differ <= 3)
          ADD_FAILURE() << "entry " << n << ": record " << got[n].second << " where a rebuild has record "
                        << want[n].second;
    EXPECT_EQ(differ, 0u);
  }
}

// The rows of `where` read through the index and by a full scan (the unary + keeps the term
// from the index).
void ExpectIndexedQueriesGiveTheScansRows(TDBFConnection& indexed, const std::string& table,
                                          const std::vector<std::string>& columns,
                                          const std::vector<std::string>& wheres) {
  for (const std::string& where : wheres) {
    SCOPED_TRACE(where);
    std::string scanned = where;
    for (const std::string& col : columns) {
      const size_t at = scanned.find(col);
      if (at != std::string::npos) scanned.insert(at, "+");
    }
    const std::string sql = "SELECT rowid, * FROM " + table + " WHERE ";
    EXPECT_EQ(Rows(indexed, sql + where + " ORDER BY rowid"), Rows(indexed, sql + scanned + " ORDER BY rowid"));
  }
}

struct Case {
  const char* table;
  const char* indexExt;
  std::vector<std::string> statements;
  std::vector<std::string> columns;  // searched by the queries
  std::vector<std::string> queries;  // WHERE terms
  size_t agreeing;                   // tags keyed as this program keys them
  const char* forTag = nullptr;      // a tag with a FOR condition among them
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // Visual FoxPro CDX: integer, double, date-time, Upper(NAME), descending N; 3,000 records.
      {"hb_vfp_cdx", ".cdx",
       {"WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 900) "
        "INSERT INTO hb_vfp_cdx (ID, PRICE, STAMP, NAME, QTY) "
        "SELECT -i, i * 1.5, '2020-01-01 10:00:00', 'new ' || i, i % 50 FROM k",
        // Harbour sorts names beyond ASCII in its own order: those are left alone here.
        "UPDATE hb_vfp_cdx SET NAME = 'Zz' || NAME, QTY = QTY + 1000 WHERE rowid % 3 = 0 AND NAME NOT GLOB '*[^ -~]*'",
        "UPDATE hb_vfp_cdx SET ID = ID * 2, PRICE = PRICE + 1, STAMP = '1999-12-31 23:59:59' WHERE rowid > 3300",
        "DELETE FROM hb_vfp_cdx WHERE rowid % 7 = 0",
        // Keys moved out of a run of leaves: nodes emptied and merged.
        "UPDATE hb_vfp_cdx SET QTY = 999999, ID = 2000000 + rowid WHERE rowid BETWEEN 200 AND 2600"},
       {"ID", "QTY", "STAMP", "PRICE"},
       {"ID < -100", "QTY = 1005", "QTY = 999999", "STAMP >= '2020-01-01 10:00:00'", "PRICE > 100", "ID >= 2000000"},
       4},  // all but Upper(NAME): Harbour sorts names beyond ASCII in its own order
      // dBase IV MDX: character, numeric (BCD keys), DTOS(BORN), UPPER(CITY), descending ID.
      {"db4_cp852_mdx", ".mdx",
       {// TDbf keys numbers through doubles, blank dates as 18991230 and upper-cases with its
        // own table: every such key is replaced first.
        "UPDATE db4_cp852_mdx SET AMOUNT = round(AMOUNT + 0.01, 2), CITY = 'city ' || rowid, BORN = coalesce(BORN, '1970-01-01')",
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 700) "
        "INSERT INTO db4_cp852_mdx (ID, NAME, CITY, AMOUNT, BORN) "
        "SELECT 100 + i, 'Name ' || i, 'city' || (i % 10), i * 3.25 - 500, date('2000-01-01', '+' || i || ' days') FROM k",
        "UPDATE db4_cp852_mdx SET AMOUNT = -AMOUNT, CITY = upper(CITY) WHERE rowid % 2 = 0",
        "UPDATE db4_cp852_mdx SET ID = 5000 - ID WHERE rowid % 5 = 0",
        "DELETE FROM db4_cp852_mdx WHERE rowid % 4 = 0",
        "UPDATE db4_cp852_mdx SET NAME = 'Žluť', BORN = NULL WHERE rowid BETWEEN 50 AND 600"},
       {"ID", "AMOUNT", "NAME"},
       {"AMOUNT < 0", "ID > 4000", "NAME = 'Name 7'", "ID = 5", "AMOUNT BETWEEN 10 AND 20"},
       3},  // the deleted record 30 keeps TDbf's keys in BORN and UCITY
      // dBase VII MDX: a 31-character field name, integer, DTOS(BORN), a unique autoincrement.
      {"db7_cp1251_mdx", ".mdx",
       {"UPDATE db7_cp1251_mdx SET BORN = coalesce(BORN, '1970-01-01')",
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 400) "
        "INSERT INTO db7_cp1251_mdx (CUSTOMER_NAME_WITH_31_CHARACTER, QTY, WEIGHT, BORN) "
        "SELECT 'Имя ' || (i % 37), i % 17, i / 4.0, date('1990-05-01', '+' || i || ' days') FROM k",
        "UPDATE db7_cp1251_mdx SET QTY = -QTY, BORN = NULL WHERE rowid % 2 = 0",
        "DELETE FROM db7_cp1251_mdx WHERE rowid % 3 = 0"},
       {"QTY"},
       {"QTY < 0", "QTY = 3"},
       4},
      // FoxPro 2 CDX of 12,000 records with the tag ACTID = ID FOR ACTIVE: records enter and
      // leave it as ACTIVE and ID change.
      {"hb_fox_cdx", ".cdx",
       {"UPDATE hb_fox_cdx SET ACTIVE = NOT ACTIVE WHERE rowid % 5 = 0",
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 600) "
        "INSERT INTO hb_fox_cdx (ID, NAME, CITY, BORN, AMOUNT, ACTIVE) "
        "SELECT i % 90, 'new ' || i, 'City' || (i % 13), date('1980-01-01', '+' || i || ' days'), i / 4.0, i % 2 "
        "FROM k",
        "UPDATE hb_fox_cdx SET ID = ID + 100000 WHERE rowid % 3 = 0",
        "DELETE FROM hb_fox_cdx WHERE rowid % 11 = 0",
        "UPDATE hb_fox_cdx SET ACTIVE = 1, ID = 7 WHERE rowid BETWEEN 100 AND 1500",
        "UPDATE hb_fox_cdx SET ACTIVE = 0 WHERE rowid BETWEEN 1400 AND 3000"},
       {"ID"},
       {"ID = 7 AND ACTIVE = 1", "ID > 100000 AND ACTIVE = 1", "ID < 50", "ID = 7"},
       4,
       "ACTID"},
      // A FoxPro single-tag .idx (uncompressed) on NAZEV, the table's only index: 2,000 new
      // records make a tree of several levels; equal keys over many leaves.
      {"px_fox_cp1250_idx", ".idx",
       {"WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 2000) "
        "INSERT INTO px_fox_cp1250_idx (KOD, NAZEV, CENA) SELECT i, 'Název ' || (i * 7919 % 2000), i / 10.0 FROM k",
        "UPDATE px_fox_cp1250_idx SET NAZEV = 'Ž' || NAZEV WHERE rowid % 3 = 0",
        "DELETE FROM px_fox_cp1250_idx WHERE rowid % 5 = 0",
        "UPDATE px_fox_cp1250_idx SET NAZEV = 'stejný' WHERE rowid BETWEEN 100 AND 1500",
        "UPDATE px_fox_cp1250_idx SET NAZEV = 'konec ' || rowid WHERE rowid BETWEEN 200 AND 1400"},
       {"KOD"},
       {"KOD < 10", "KOD = 1500"},
       1},
  };
  return cases;
}

TEST(DbfIndexWrite, EveryChangeKeepsTheIndexEqualToARebuild) {
  for (const Case& k : Cases()) {
    SCOPED_TRACE(k.table);
    test::TempDir dir;
    CopyFixture(k.table, dir.Path());
    auto c = test::Connect(dir.Path().string(), {{"IndexOnReading", "ikNative"}});
    const fs::path dbf = dir.Path() / (std::string(k.table) + ".dbf");
    // The tags keyed as this program keys them (after the first statement has replaced the
    // keys the writing tool made otherwise) stay equal to a rebuild.
    std::vector<std::string> agreeing;
    for (size_t s = 0; s < k.statements.size(); ++s) {
      const std::string& sql = k.statements[s];
      SCOPED_TRACE(sql);
      ASSERT_EQ(ErrorOf(*c, sql), "");
      if (s == 0) {
        ExpectIndexMatchesTable(*c, dbf, k.indexExt, &agreeing, true);
        EXPECT_GE(agreeing.size(), k.agreeing) << "tags equal to a rebuild";
        if (k.forTag) {
          EXPECT_NE(std::find(agreeing.begin(), agreeing.end(), k.forTag), agreeing.end());
        }
      }
      ExpectIndexMatchesTable(*c, dbf, k.indexExt, &agreeing);
      ExpectIndexedQueriesGiveTheScansRows(*c, k.table, k.columns, k.queries);
    }
  }
}

// A table of this program's making given an empty production index: unique, descending,
// numeric and date tags in both kinds. With `bornFilter`, the tag BORN has that FOR condition
// (an MDX keeps only the mark that there is one).
void GiveIndex(const fs::path& dir, const std::string& ext, const std::string& bornFilter = "") {
  const std::string dbf = (dir / "U.DBF").string();
  auto table = TDBFDBase::OpenTable(dbf);
  const bool mdx = ext == ".mdx";
  std::vector<TIndexTagData> tags(4);
  tags[0].name = "UNAME", tags[0].expression = "NAME", tags[0].keyLength = 8, tags[0].unique = true;
  tags[1].name = "QTYD", tags[1].expression = "QTY", tags[1].keyType = 'N', tags[1].keyLength = mdx ? 12 : 8;
  tags[1].descending = true;
  tags[2].name = "BORN", tags[2].expression = "BORN", tags[2].keyType = 'D', tags[2].keyLength = 8;
  tags[3].name = "UQTY", tags[3].expression = "QTY", tags[3].keyType = 'N', tags[3].keyLength = mdx ? 12 : 8;
  tags[3].unique = true;
  if (!mdx) tags[2].filter = bornFilter;
  if (mdx) TIndexFileWriter::WriteMdx((dir / "U.mdx").string(), "U", table->LastUpdate(), tags);
  else TIndexFileWriter::WriteCdx((dir / "U.cdx").string(), tags);
  if (mdx && !bornFilter.empty()) {
    const std::string path = (dir / "U.mdx").string();
    const uint64_t header = TDBFIndexFile::Open(path, *table)->Tag(2).headerOffset;
    std::string bytes = test::ReadWholeFile(path);
    bytes[header + 245] = 1;
    test::WriteWholeFile(path, bytes);
  }
  table.reset();
  std::string bytes = test::ReadWholeFile(dbf);
  bytes[28] = static_cast<char>(bytes[28] | 1);
  test::WriteWholeFile(dbf, bytes);
}

TEST(DbfIndexWrite, UniqueTagsKeepTheFirstRecordOfEachKey) {
  for (const auto& [format, ext] : {std::pair{"dfdBaseIV", ".mdx"}, std::pair{"dfFoxPro2", ".cdx"}}) {
    SCOPED_TRACE(format);
    test::TempDir dir;
    {
      auto c = test::Connect(dir.Path().string(), {{"DBFFormat", format}});
      Exec(*c, "CREATE TABLE U (NAME CHAR(8), QTY NUMERIC(8,2), BORN DATE)");
    }
    GiveIndex(dir.Path(), ext);
    auto c = test::Connect(dir.Path().string(), {{"IndexOnReading", "ikNative"}});
    const fs::path dbf = dir.Path() / "U.DBF";
    const std::vector<std::string> statements = {
        "INSERT INTO U VALUES ('a', 1, '2020-01-01'), ('b', 2, '2020-01-02'), ('a', 3, '2020-01-03')",
        "UPDATE U SET NAME = 'c' WHERE rowid = 1",  // 'a' passes to record 3
        "UPDATE U SET NAME = 'a' WHERE rowid = 2",  // and back to record 2, before record 3
        "UPDATE U SET QTY = 3 WHERE rowid = 1",     // a key that record 3 holds already
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1500) "
        "INSERT INTO U SELECT 'n' || (i % 50), (i % 300) - 150.25, date('1950-01-01', '+' || (i * 7) || ' days') FROM k",
        "DELETE FROM U WHERE rowid % 3 = 0",  // deleted records keep their keys
        "UPDATE U SET NAME = 'n' || (rowid % 7), QTY = -QTY WHERE rowid % 2 = 0",
        "UPDATE U SET NAME = 'z', QTY = 0, BORN = NULL WHERE rowid BETWEEN 100 AND 1200",
    };
    for (const std::string& sql : statements) {
      SCOPED_TRACE(sql);
      ASSERT_EQ(ErrorOf(*c, sql), "");
      ExpectIndexMatchesTable(*c, dbf, ext);
      ExpectIndexedQueriesGiveTheScansRows(*c, "U", {"QTY", "BORN"},
                                           {"QTY < 0", "QTY = 3", "BORN > '1990-01-01'", "BORN = '2020-01-02'"});
    }
  }
}

TEST(DbfIndexWrite, RollbackReturnsTheIndexToItsBytes) {
  for (const Case& k : Cases()) {
    SCOPED_TRACE(k.table);
    test::TempDir dir;
    CopyFixture(k.table, dir.Path());
    auto c = test::Connect(dir.Path().string(), {{"IndexOnReading", "ikNative"}});
    Rows(*c, std::string("SELECT count(*) FROM ") + k.table);  // the table known before the transaction
    std::vector<std::string> agreeing;
    const fs::path dbf = dir.Path() / (std::string(k.table) + ".dbf");
    ExpectIndexMatchesTable(*c, dbf, k.indexExt, &agreeing, true);
    const auto before = FolderBytes(dir.Path());
    Exec(*c, "BEGIN");
    for (const std::string& sql : k.statements) Exec(*c, sql);
    Exec(*c, "ROLLBACK");
    EXPECT_EQ(FolderBytes(dir.Path()), before);
    ExpectIndexedQueriesGiveTheScansRows(*c, k.table, k.columns, k.queries);

    // Back to a savepoint, then on: the index follows the table.
    Exec(*c, "BEGIN");
    Exec(*c, k.statements[0]);
    Exec(*c, "SAVEPOINT s");
    for (size_t i = 1; i < k.statements.size(); ++i) Exec(*c, k.statements[i]);
    Exec(*c, k.statements[0]);
    Exec(*c, "ROLLBACK TO s");
    Exec(*c, k.statements[1]);
    Exec(*c, "COMMIT");
    ExpectIndexMatchesTable(*c, dbf, k.indexExt, &agreeing);
    ExpectIndexedQueriesGiveTheScansRows(*c, k.table, k.columns, k.queries);

    // A connection closed in the middle of a transaction leaves the files as they were.
    const auto committed = FolderBytes(dir.Path());
    Exec(*c, "BEGIN");
    for (const std::string& sql : k.statements) Exec(*c, sql);
    c.reset();
    EXPECT_EQ(FolderBytes(dir.Path()), committed);
  }
}

TEST(DbfIndexWrite, IndexesThatCannotBeKeptAreRefusedAndNothingIsWritten) {
  // A FOR condition that cannot be evaluated here (a function the engine lacks), and a
  // filtered MDX tag (the file keeps no text of the condition).
  for (const char* ext : {".cdx", ".mdx"}) {
    SCOPED_TRACE(ext);
    test::TempDir dir;
    {
      const char* format = std::string(ext) == ".cdx" ? "dfFoxPro2" : "dfdBaseIV";
      auto c = test::Connect(dir.Path().string(), {{"DBFFormat", format}});
      Exec(*c, "CREATE TABLE U (NAME CHAR(8), QTY NUMERIC(8,2), BORN DATE)");
    }
    GiveIndex(dir.Path(), ext, "TRANSFORM(NAME) = 'x'");
    auto c = test::Connect(dir.Path().string());
    const auto before = FolderBytes(dir.Path());
    const std::string error = ErrorOf(*c, "INSERT INTO U VALUES ('x', 1, NULL)");
    EXPECT_NE(error.find("Table U: the tag BORN of its index"), std::string::npos) << error;
    if (std::string(ext) == ".cdx")
      EXPECT_NE(error.find("has a FOR condition (TRANSFORM(NAME) = 'x') that this program cannot evaluate (Unknown "
                           "function: TRANSFORM)"),
                std::string::npos)
          << error;
    else
      EXPECT_NE(error.find("cannot evaluate (the index file does not keep its text)"), std::string::npos) << error;
    EXPECT_NE(error.find("the table is not written"), std::string::npos) << error;
    EXPECT_EQ(FolderBytes(dir.Path()), before);
  }
  // A tree sorted in a national order (Harbour's names beyond ASCII): the record's old entry
  // cannot be found, and the statement fails rather than leave it behind.
  {
    test::TempDir dir;
    CopyFixture("hb_vfp_cdx", dir.Path());
    auto c = test::Connect(dir.Path().string());
    const auto before = FolderBytes(dir.Path());
    const std::string error = ErrorOf(*c, "UPDATE hb_vfp_cdx SET NAME = 'plain' WHERE NAME GLOB '*[^ -~]*'");
    EXPECT_NE(error.find("its entry in the index tag UNAME of"), std::string::npos) << error;
    EXPECT_NE(error.find("the record is not changed"), std::string::npos) << error;
    EXPECT_EQ(FolderBytes(dir.Path()), before);
  }
  // The production index announced but missing, and an index file of another kind beside.
  for (const char* beside : {"", "U.IDX", "u.ntx", "U.NDX"}) {
    SCOPED_TRACE(beside);
    test::TempDir dir;
    {
      auto c = test::Connect(dir.Path().string(), {{"DBFFormat", "dfFoxPro2"}});
      Exec(*c, "CREATE TABLE U (NAME CHAR(8), QTY NUMERIC(8,2), BORN DATE)");
    }
    GiveIndex(dir.Path(), ".cdx");
    if (*beside) test::WriteWholeFile(dir.File(beside), "index");
    else fs::remove(dir.Path() / "U.cdx");
    auto c = test::Connect(dir.Path().string());
    const auto before = FolderBytes(dir.Path());
    const std::string error = ErrorOf(*c, "INSERT INTO U VALUES ('x', 1, NULL)");
    if (*beside)
      EXPECT_NE(error.find("which this program does not keep up to date"), std::string::npos) << error;
    else
      EXPECT_NE(error.find("announces a production index, but its .cdx file is missing"), std::string::npos) << error;
    EXPECT_EQ(FolderBytes(dir.Path()), before);
  }
}

// A tag another program made with a condition on the date functions is kept, where it used
// to keep the table from being written.
TEST(DbfIndexWrite, ConditionsOnDateFunctionsAreKept) {
  test::TempDir dir;
  {
    auto c = test::Connect(dir.Path().string(), {{"DBFFormat", "dfFoxPro2"}});
    Exec(*c, "CREATE TABLE U (NAME CHAR(8), QTY NUMERIC(8,2), BORN DATE)");
  }
  GiveIndex(dir.Path(), ".cdx", "YEAR(BORN) > 1960 .AND. CMONTH(BORN) <> 'May' .AND. !EMPTY(NAME)");
  auto c = test::Connect(dir.Path().string());
  const fs::path dbf = dir.Path() / "U.DBF";
  for (const char* sql : {"WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 400) "
                          "INSERT INTO U SELECT CASE WHEN i % 10 = 0 THEN '' ELSE 'n' || i END, i, "
                          "CASE WHEN i % 8 = 0 THEN NULL ELSE date('1950-01-01', '+' || (i * 53) || ' days') END "
                          "FROM k",
                          "UPDATE U SET BORN = date(BORN, '-3000 days') WHERE rowid % 3 = 0",
                          "UPDATE U SET NAME = '' WHERE rowid % 7 = 0", "DELETE FROM U WHERE rowid % 5 = 0"}) {
    SCOPED_TRACE(sql);
    ASSERT_EQ(ErrorOf(*c, sql), "");
    ExpectIndexMatchesTable(*c, dbf, ".cdx");
  }
  auto table = TDBFDBase::OpenTable(dbf.string());
  auto index = TDBFIndexFile::Open(FindSiblingFile(dbf.string(), ".cdx"), *table);
  size_t live = 0;
  index->ForEachKey(index->GetIndexNo("BORN"), [&](uint32_t r, std::string_view) {
    table->SetRecNo(r - 1);
    live += !table->RecordDeleted();
    return true;
  });
  EXPECT_GT(live, 0u);
  EXPECT_EQ(std::to_string(live), test::Scalar(*c, "SELECT count(*) FROM U WHERE strftime('%Y', BORN) > '1960' AND "
                                                   "strftime('%m', BORN) <> '05' AND NAME <> ''"));
}

// Tags with FOR conditions on a field, on DELETED() and on both (one of them unique; one
// holding only deleted records; one comparing text the xBase way, "a1" = "a" holding; one on
// the record number): after
// every change, the live records each tag names, in its order, are those an SQL query with the
// same condition selects, ordered by the key; no tag on !DELETED() names a deleted record.
struct ForTag {
  const char* name;
  const char* expression;
  char keyType;
  uint32_t keyLength;
  const char* filter;
  bool unique, descending;
  const char* where;    // the condition in SQL over the live records
  const char* orderBy;  // the key in SQL
};

const std::vector<ForTag>& ForTags() {
  static const std::vector<ForTag> tags = {
      {"ACT", "NAME", 'C', 8, "ACTIVE", false, false, "ACTIVE = 1", "NAME"},
      {"LIVE", "QTY", 'N', 8, "!DELETED()", false, false, "1", "QTY"},
      {"BOTH", "NAME", 'C', 8, "ACTIVE .AND. .NOT. DELETED()", true, false,
       "ACTIVE = 1 AND rowid IN (SELECT min(rowid) FROM F WHERE ACTIVE = 1 GROUP BY NAME)", "NAME"},
      {"CMP", "QTY", 'N', 8, "NAME = 'a' .AND. QTY > 0", false, false, "substr(NAME, 1, 1) = 'a' AND QTY > 0", "QTY"},
      {"GONE", "BORN", 'D', 8, "DELETED()", false, true, "0", "BORN DESC"},
      {"ODD", "NAME", 'C', 8, "MOD(RECNO(), 2) = 1", false, false, "rowid % 2 = 1", "NAME"},  // renumbered by PACK
  };
  return tags;
}

void ExpectForTagsSelectWhatSqlSelects(TDBFConnection& c, const fs::path& dbf, const std::string& ext) {
  auto table = TDBFDBase::OpenTable(dbf.string());
  auto index = TDBFIndexFile::Open(FindSiblingFile(dbf.string(), ext), *table);
  ASSERT_EQ(index->GetIndexCount(), int(ForTags().size()));
  for (const ForTag& t : ForTags()) {
    const int i = index->GetIndexNo(t.name);
    ASSERT_GE(i, 0) << t.name;
    SCOPED_TRACE(std::string("tag ") + t.name + " FOR " + t.filter);
    std::vector<std::vector<std::string>> live;
    size_t deleted = 0;
    index->ForEachKey(i, [&](uint32_t r, std::string_view) {
      table->SetRecNo(r - 1);
      if (table->RecordDeleted()) ++deleted;
      else live.push_back({std::to_string(r)});
      return true;
    });
    const std::string sql = std::string("SELECT rowid FROM F WHERE ") + t.where + " ORDER BY " + t.orderBy + ", rowid";
    EXPECT_EQ(live, Rows(c, sql));
    const std::string filter = t.filter;
    if (filter == "DELETED()") {
      EXPECT_EQ(int64_t(deleted), table->RecordCount() - std::stoll(test::Scalar(c, "SELECT count(*) FROM F")));
    } else if (filter.find("DELETED()") != std::string::npos) {
      EXPECT_EQ(deleted, 0u);
    }
  }
}

TEST(DbfIndexWrite, ForTagsHoldTheRecordsTheirConditionsAccept) {
  for (const auto& [format, ext] : {std::pair{"dfFoxPro2", ".cdx"}, std::pair{"dfdBaseIV", ".mdx"}}) {
    SCOPED_TRACE(format);
    const bool mdx = std::string(ext) == ".mdx";
    test::TempDir dir;
    {
      auto c = test::Connect(dir.Path().string(), {{"DBFFormat", format}});
      Exec(*c, "CREATE TABLE F (NAME CHAR(8), QTY NUMERIC(8,2), ACTIVE LOGICAL, BORN DATE)");
    }
    const fs::path dbf = dir.Path() / "F.DBF";
    {
      auto table = TDBFDBase::OpenTable(dbf.string());
      std::vector<TIndexTagData> tags;
      for (const ForTag& t : ForTags()) {
        TIndexTagData d;
        d.name = t.name, d.expression = t.expression, d.keyType = t.keyType, d.keyLength = t.keyLength;
        if (mdx && t.keyType == 'N') d.keyLength = 12;
        d.filter = t.filter, d.unique = t.unique, d.descending = t.descending;
        tags.push_back(d);
      }
      if (mdx) TIndexFileWriter::WriteMdx((dir.Path() / "F.mdx").string(), "F", table->LastUpdate(), tags);
      else TIndexFileWriter::WriteCdx((dir.Path() / "F.cdx").string(), tags);
      std::string bytes = test::ReadWholeFile(dbf.string());
      bytes[28] = static_cast<char>(bytes[28] | 1);
      test::WriteWholeFile(dbf.string(), bytes);
    }
    const std::vector<std::string> statements = {
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 1500) "
        "INSERT INTO F SELECT CASE i % 4 WHEN 0 THEN 'a' WHEN 1 THEN 'a' || (i % 30) WHEN 2 THEN 'b' || (i % 20) "
        "ELSE 'A' || (i % 10) END, (i % 200) - 50.5, i % 3 <> 0, date('1960-01-01', '+' || (i * 11) || ' days') FROM k",
        "UPDATE F SET ACTIVE = NOT ACTIVE WHERE rowid % 4 = 0",        // into and out of ACT and BOTH
        "UPDATE F SET NAME = 'z' || rowid WHERE rowid % 6 = 1",        // out of CMP; new keys in ACT
        "UPDATE F SET QTY = -QTY WHERE rowid % 5 = 0",                 // into and out of CMP
        "DELETE FROM F WHERE rowid % 7 = 0",                           // out of LIVE and BOTH, into GONE
        "UPDATE F SET NAME = 'a', QTY = 1 WHERE rowid BETWEEN 200 AND 400",  // one key of BOTH passed on
        "DELETE FROM F WHERE NAME = 'a' AND rowid < 300",              // BOTH's 'a' passes to a later record
    };
    {
      auto c = test::Connect(dir.Path().string(), {{"IndexOnReading", "ikNative"}});
      // A rollback returns the index to its bytes.
      Rows(*c, "SELECT count(*) FROM F");
      const auto empty = FolderBytes(dir.Path());
      Exec(*c, "BEGIN");
      for (const std::string& sql : statements) Exec(*c, sql);
      Exec(*c, "ROLLBACK");
      EXPECT_EQ(FolderBytes(dir.Path()), empty);

      for (const std::string& sql : statements) {
        SCOPED_TRACE(sql);
        ASSERT_EQ(ErrorOf(*c, sql), "");
        ExpectIndexMatchesTable(*c, dbf, ext);
        ExpectForTagsSelectWhatSqlSelects(*c, dbf, ext);
        ExpectIndexedQueriesGiveTheScansRows(*c, "F", {"QTY"}, {"QTY > 10", "QTY = 1", "QTY < -20"});
      }
    }
    // Recalled records come back into the tags on !DELETED() and leave the one on DELETED();
    // records deleted here leave and enter them.
    {
      auto c = test::Connect(dir.Path().string());
      {
        TDBFTableWriter w(dbf.string(), "F", TDBFReadOptions(), TDBFIndexKeys::On(c->Engine().Handle()));
        for (int64_t r = 0; r < w.RecordCount(); ++r) {
          if (r % 14 == 6) w.SetDeleted(r, false);  // records 7, 21, ...: deleted above
          else if (r % 10 == 3) w.SetDeleted(r, true);
        }
        w.Commit();
      }
      c = test::Connect(dir.Path().string());
      EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM F WHERE rowid % 14 = 7"), "107");
      ExpectIndexMatchesTable(*c, dbf, ext);
      ExpectForTagsSelectWhatSqlSelects(*c, dbf, ext);
      // REINDEX gives the same entries.
      ASSERT_EQ(ErrorOf(*c, "REINDEX F"), "");
      ExpectIndexMatchesTable(*c, dbf, ext);
      ExpectForTagsSelectWhatSqlSelects(*c, dbf, ext);
      // PACK leaves no deleted record: GONE is empty.
      ASSERT_EQ(ErrorOf(*c, "PACK F"), "");
      ExpectForTagsSelectWhatSqlSelects(*c, dbf, ext);
      auto table = TDBFDBase::OpenTable(dbf.string());
      auto index = TDBFIndexFile::Open(FindSiblingFile(dbf.string(), ext), *table);
      size_t gone = 0;
      index->ForEachKey(index->GetIndexNo("GONE"), [&](uint32_t, std::string_view) { return ++gone, true; });
      EXPECT_EQ(gone, 0u);
      EXPECT_EQ(index->Tag(index->GetIndexNo("CMP")).filter, "NAME = 'a' .AND. QTY > 0");
      // ACTIVE is in no key, only in conditions: dropping or renaming it would leave them
      // naming a field that is gone.
      const auto before = FolderBytes(dir.Path());
      for (const char* sql : {"ALTER TABLE F DROP COLUMN ACTIVE", "ALTER TABLE F RENAME COLUMN ACTIVE TO ISACTIVE"}) {
        const std::string error = ErrorOf(*c, sql);
        EXPECT_NE(error.find("the index tag ACT uses the field (NAME FOR ACTIVE)"), std::string::npos) << error;
      }
      EXPECT_EQ(FolderBytes(dir.Path()), before);
    }
  }
}

// FOR conditions as xBase evaluates them: text compared with = as far as the right side goes,
// its trailing blanks aside; DELETED() and RECNO() the record's own.
TEST(DbfIndexWrite, ConditionsAreEvaluatedTheXBaseWay) {
  test::TempDir dir;
  auto c = test::Connect(dir.Path().string(), {{"DBFFormat", "dfFoxPro2"}});
  Exec(*c, "CREATE TABLE X (NAME CHAR(8), QTY NUMERIC(5))");
  Exec(*c, "INSERT INTO X VALUES ('ab', 5), ('zz', 1)");
  Exec(*c, "DELETE FROM X WHERE rowid = 2");
  auto table = TDBFDBase::OpenTable((dir.Path() / "X.DBF").string());
  const std::pair<const char*, bool> cases[] = {
      {"NAME = 'ab'", true},       {"NAME = 'a'", true},          {"NAME = 'ab   '", true},
      {"NAME = 'abc'", false},     {"NAME = ''", true},           {"NAME = 'b'", false},
      {"NAME <> 'a'", false},      {"NAME # 'b'", true},          {"NAME != 'ab'", false},
      {"'b' $ NAME", true},        {"UPPER(NAME) = 'AB'", true},  {"QTY > 4 .AND. NAME = 'ab'", true},
      {"QTY = 5 .OR. .F.", true},  {"DELETED()", false},          {"!DELETED()", true},
      {"RECNO() = 1", true},       {"RECNO() = 2", false},
  };
  for (const auto& [condition, live] : cases) {
    SCOPED_TRACE(condition);
    TDBFIndexTag tag;
    tag.name = "T", tag.expression = "NAME", tag.keyLength = 8, tag.filter = condition, tag.hasFilter = true;
    tag.parsed.Parse(tag.expression, *table);
    tag.parsedFilter.Parse(tag.filter, *table);
    TDBFKeyCalculator calc(c->Engine().Handle(), tag, TIndexFileType::itCDX, *table);
    ASSERT_EQ(calc.FilterProblem(), "");
    table->SetRecNo(0);
    EXPECT_EQ(calc.Accepts(*table), live);
    table->SetRecNo(1);  // 'zz', 1, deleted
    const std::string text = condition;
    if (text == "DELETED()" || text == "!DELETED()") {
      EXPECT_EQ(calc.Accepts(*table), !live);
    } else if (text == "RECNO() = 2") {
      EXPECT_TRUE(calc.Accepts(*table));
    }
  }
}

// A FoxPro single-tag .idx with a FOR condition, the table's only index, is kept like a tag;
// it takes no CREATE or DROP INDEX; a compact .idx is refused.
TEST(DbfIndexWrite, SingleTagIdxFilesAreKept) {
  test::TempDir dir;
  {
    auto c = test::Connect(dir.Path().string(), {{"DBFFormat", "dfFoxPro2"}});
    Exec(*c, "CREATE TABLE I (NAME CHAR(8), ACTIVE LOGICAL)");
  }
  const fs::path dbf = dir.Path() / "I.DBF";
  const std::string idx = (dir.Path() / "i.idx").string();
  TIndexTagData tag;
  tag.name = "I", tag.expression = "NAME", tag.keyLength = 8, tag.filter = "ACTIVE .AND. !DELETED()";
  TIndexFileWriter::WriteIdx(idx, tag);
  auto c = test::Connect(dir.Path().string());
  const std::vector<std::string> statements = {
      "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 900) "
      "INSERT INTO I SELECT 'n' || ((i * 37) % 400), i % 3 <> 0 FROM k",
      "UPDATE I SET ACTIVE = NOT ACTIVE WHERE rowid % 4 = 0",
      "DELETE FROM I WHERE rowid % 5 = 0",
      "UPDATE I SET NAME = 'same' WHERE rowid BETWEEN 100 AND 700",
      "REINDEX I",
      "PACK I",
  };
  for (const std::string& sql : statements) {
    SCOPED_TRACE(sql);
    ASSERT_EQ(ErrorOf(*c, sql), "");
    ExpectIndexMatchesTable(*c, dbf, ".idx");
    auto table = TDBFDBase::OpenTable(dbf.string());
    auto index = TDBFIndexFile::Open(idx, *table);
    EXPECT_EQ(index->Tag(0).filter, tag.filter);
    std::vector<std::vector<std::string>> named;
    index->ForEachKey(0, [&](uint32_t r, std::string_view) {
      table->SetRecNo(r - 1);
      EXPECT_FALSE(table->RecordDeleted()) << r;
      named.push_back({std::to_string(r)});
      return true;
    });
    EXPECT_EQ(named, Rows(*c, "SELECT rowid FROM I WHERE ACTIVE = 1 ORDER BY NAME, rowid"));
  }
  const auto before = FolderBytes(dir.Path());
  EXPECT_NE(ErrorOf(*c, "CREATE INDEX N ON I (NAME)").find("its index is the single-tag file"), std::string::npos);
  EXPECT_EQ(FolderBytes(dir.Path()), before);

  // Compact: nodes packed like a .cdx file's, which the .idx reader does not read.
  std::string bytes = test::ReadWholeFile(idx);
  bytes[14] = static_cast<char>(bytes[14] | 0x20);
  test::WriteWholeFile(idx, bytes);
  c = test::Connect(dir.Path().string());
  const auto compact = FolderBytes(dir.Path());
  const std::string error = ErrorOf(*c, "INSERT INTO I VALUES ('x', 1)");
  EXPECT_NE(error.find("is a compact .idx, which this program does not read"), std::string::npos) << error;
  EXPECT_NE(error.find("writing the table would leave it behind"), std::string::npos) << error;
  EXPECT_EQ(FolderBytes(dir.Path()), compact);
}

// REINDEX gives the file a rebuild would; PACK and ZAP rebuild the index after the table; DROP
// TABLE deletes it with the table.
TEST(DbfIndexWrite, ReindexPackZapAndDropKeepTheIndexWithTheTable) {
  for (const Case& k : Cases()) {
    SCOPED_TRACE(k.table);
    test::TempDir dir;
    CopyFixture(k.table, dir.Path());
    auto c = test::Connect(dir.Path().string(), {{"IndexOnReading", "ikNative"}});
    const fs::path dbf = dir.Path() / (std::string(k.table) + ".dbf");
    const std::string table = k.table;
    ASSERT_EQ(ErrorOf(*c, "REINDEX " + table), "");
    ExpectIndexMatchesTable(*c, dbf, k.indexExt);  // every tag, the tools' own keys replaced
    ExpectIndexedQueriesGiveTheScansRows(*c, k.table, k.columns, k.queries);
    for (const std::string& sql : k.statements) ASSERT_EQ(ErrorOf(*c, sql), "") << sql;
    ASSERT_EQ(ErrorOf(*c, "PACK " + table), "");
    ExpectIndexMatchesTable(*c, dbf, k.indexExt);
    ExpectIndexedQueriesGiveTheScansRows(*c, k.table, k.columns, k.queries);
    EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM " + table), std::to_string(TDBFDBase::OpenTable(dbf.string())->RecordCount()));
    ASSERT_EQ(ErrorOf(*c, "ZAP " + table), "");
    ExpectIndexMatchesTable(*c, dbf, k.indexExt);
    ASSERT_EQ(ErrorOf(*c, k.statements.back().find("INSERT") != std::string::npos ? k.statements.back() : k.statements[1]), "");
    ExpectIndexMatchesTable(*c, dbf, k.indexExt);
    const std::string indexFile = FindSiblingFile(dbf.string(), k.indexExt);
    ASSERT_EQ(ErrorOf(*c, "DROP TABLE " + table), "");
    EXPECT_FALSE(fs::exists(dbf));
    EXPECT_FALSE(fs::exists(indexFile));
  }
  test::TempDir dir;
  auto c = test::Connect(dir.Path().string(), {{"DBFFormat", "dfFoxPro2"}});
  Exec(*c, "CREATE TABLE T (NAME CHAR(10))");
  EXPECT_NE(ErrorOf(*c, "REINDEX T").find("the table has no production index"), std::string::npos);
}

// A rewrite that cannot make one of its new files (a folder stands under the name) fails with
// a message naming it, removes the new files it had made and leaves every file as it was.
TEST(DbfIndexWrite, ARewriteThatCannotMakeItsNewFilesChangesNothing) {
  test::TempDir dir;
  auto c = test::Connect(dir.Path().string(), {{"DBFFormat", "dfFoxPro2"}});
  Exec(*c, "CREATE TABLE T (NAME CHAR(10), NOTE MEMO)");
  Exec(*c, "INSERT INTO T VALUES ('b', 'x'), ('a', 'y'), ('c', 'z')");
  Exec(*c, "CREATE INDEX NAME ON T (NAME)");
  Exec(*c, "DELETE FROM T WHERE NAME = 'b'");
  const std::string pid = std::to_string(::getpid());
  const std::pair<const char*, std::string> blocked[] = {
      {"REINDEX T", "T-new" + pid + ".cdx"},
      {"PACK T", "T-new" + pid + ".cdx"},
      {"PACK T", "T.DBF.tmp" + pid},  // after the new index was written
      {"ZAP T", "T.FPT.tmp" + pid},
      {"ALTER TABLE T ADD COLUMN N NUMERIC(3)", "T.DBF.tmp" + pid},
  };
  for (const auto& [statement, name] : blocked) {
    SCOPED_TRACE(statement + (" with " + name) + " taken");
    const auto before = FolderBytes(dir.Path());
    fs::create_directories(dir.Path() / name / "kept");  // not empty: not taken for a leftover
    const std::string error = ErrorOf(*c, statement);
    EXPECT_NE(error.find(name), std::string::npos) << error;
    fs::remove_all(dir.Path() / name);
    const auto after = FolderBytes(dir.Path());
    std::vector<std::string> files;
    for (const auto& [file, bytes] : after) files.push_back(file);
    EXPECT_EQ(files, (std::vector<std::string>{"T.DBF", "T.FPT", "T.cdx"}));
    EXPECT_TRUE(after == before) << "a file changed";
  }
  ASSERT_EQ(ErrorOf(*c, "PACK T"), "");
  ExpectIndexMatchesTable(*c, dir.Path() / "T.DBF", ".cdx");
  EXPECT_EQ(test::Scalar(*c, "SELECT group_concat(NAME) FROM T"), "a,c");
}

// CREATE INDEX adds a tag (making the production index and setting the header's flag when
// the table has none) filled from the table; DROP INDEX removes one, and with the last one the
// file and the flag. A refused statement leaves the files as they were.
TEST(DbfIndexWrite, CreateAndDropIndex) {
  for (const auto& [format, ext] : {std::pair{"dfdBaseIV", ".mdx"}, std::pair{"dfFoxPro2", ".cdx"},
                                    std::pair{"dfVisualFoxPro", ".cdx"}}) {
    SCOPED_TRACE(format);
    test::TempDir dir;
    auto c = test::Connect(dir.Path().string(), {{"DBFFormat", format}, {"IndexOnReading", "ikNative"}});
    Exec(*c, "CREATE TABLE U (NAME CHAR(8), QTY NUMERIC(8,2), BORN DATE)");
    Exec(*c, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 700) "
             "INSERT INTO U SELECT 'n' || (i % 50), (i % 300) - 150.25, date('1950-01-01', '+' || (i * 7) || ' days') "
             "FROM k");
    Exec(*c, "DELETE FROM U WHERE rowid % 5 = 0");
    const fs::path dbf = dir.Path() / "U.DBF";
    ASSERT_EQ(ErrorOf(*c, "CREATE INDEX QTY ON U (QTY DESC)"), "");
    EXPECT_EQ(TDBFDBase::OpenTable(dbf.string())->TableFlags() & 1, 1);
    ASSERT_EQ(ErrorOf(*c, "CREATE UNIQUE INDEX uname ON U (name)"), "");
    ASSERT_EQ(ErrorOf(*c, "CREATE INDEX BORN ON \"U\" (BORN);"), "");
    ExpectIndexMatchesTable(*c, dbf, ext);
    const std::vector<std::string> queries = {"QTY < 0", "QTY = 3.75", "BORN > '1960-01-01'"};
    ExpectIndexedQueriesGiveTheScansRows(*c, "U", {"QTY", "BORN"}, queries);
    EXPECT_EQ(c->Engine().GetTable("U")->Data()->IndexFile()->GetIndexCount(), 3);
    Exec(*c, "INSERT INTO U VALUES ('n1', 3.75, '1961-02-03')");
    Exec(*c, "UPDATE U SET QTY = -QTY WHERE rowid % 2 = 0");
    ExpectIndexMatchesTable(*c, dbf, ext);
    ExpectIndexedQueriesGiveTheScansRows(*c, "U", {"QTY", "BORN"}, queries);

    const auto before = FolderBytes(dir.Path());
    const std::pair<const char*, const char*> refused[] = {
        {"CREATE INDEX QTY ON U (BORN)", "the index already has a tag QTY"},
        {"CREATE INDEX X ON U (NOSUCH)", "Field NOSUCH not found"},
        {"CREATE INDEX X ON U ()", "Invalid index expression"},
        {"CREATE INDEX X ON U (UPPER(NAME)", "the ) that closes it is missing"},
        {"CREATE INDEX X ON U NAME", "Invalid index expression"},
        {"CREATE INDEX ON U (NAME)", "IndexName expected"},
        {"CREATE INDEX X U (NAME)", "TableName expected"},
        {"CREATE INDEX ELEVENCHARS ON U (NAME)", "must have 1 to 10 characters"},
        {"CREATE INDEX X ON NOSUCH (NAME)", "Table NOSUCH not found"},
        {"DROP INDEX NOSUCH ON U", "has no index NOSUCH"},
    };
    for (const auto& [sql, message] : refused) {
      SCOPED_TRACE(sql);
      const std::string error = ErrorOf(*c, sql);
      EXPECT_NE(error.find(message), std::string::npos) << error;
      EXPECT_EQ(FolderBytes(dir.Path()), before);
    }

    ASSERT_EQ(ErrorOf(*c, "DROP INDEX UNAME ON U"), "");
    ExpectIndexMatchesTable(*c, dbf, ext);
    EXPECT_EQ(c->Engine().GetTable("U")->Data()->IndexFile()->GetIndexCount(), 2);
    ASSERT_EQ(ErrorOf(*c, "DROP INDEX QTY ON U"), "");
    ASSERT_EQ(ErrorOf(*c, "DROP INDEX BORN ON U"), "");
    EXPECT_TRUE(FindSiblingFile(dbf.string(), ext).empty());
    EXPECT_EQ(TDBFDBase::OpenTable(dbf.string())->TableFlags() & 1, 0);
    EXPECT_EQ(c->Engine().GetTable("U")->Data()->IndexFile(), nullptr);
    Exec(*c, "INSERT INTO U VALUES ('after', 1, NULL)");
    EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM U WHERE QTY = 1"), "1");
  }
}

// CREATE INDEX ... FOR: a filtered tag made through SQL holds the live records its condition
// accepts (told here by SQLite's own date functions, not by the engine's), stays equal to a
// rebuild through inserts, edits and deletes, and REINDEX keeps it so. Conditions that do not
// parse, are not logical or use a function the engine lacks are refused, the files unchanged.
TEST(DbfIndexWrite, CreateIndexForKeepsTheRecordsItsConditionAccepts) {
  struct Filtered {
    const char* sql;
    const char* tag;
    const char* filter;
    const char* where;  // the same records in SQL
  };
  const Filtered filtered[] = {
      {"CREATE INDEX ACT ON U (NAME) FOR ACTIVE", "ACT", "ACTIVE", "ACTIVE = 1"},
      {"CREATE INDEX LIVE ON U (QTY DESC) FOR !DELETED();", "LIVE", "!DELETED()", "1"},
      {"CREATE INDEX SIXTIES ON U (BORN) for YEAR(BORN) >= 1960 .AND. DOW(BORN) <> 1 .AND. MONTH(BORN) < 12",
       "SIXTIES", "YEAR(BORN) >= 1960 .AND. DOW(BORN) <> 1 .AND. MONTH(BORN) < 12",
       "strftime('%Y', BORN) >= '1960' AND strftime('%w', BORN) <> '0' AND strftime('%m', BORN) < '12'"},
      {"CREATE UNIQUE INDEX PLUS ON U (NAME) FOR LEFT(STRZERO(QTY, 8, 2), 1) <> '-' .AND. !DELETED()", "PLUS",
       "LEFT(STRZERO(QTY, 8, 2), 1) <> '-' .AND. !DELETED()",
       "QTY >= 0 AND rowid IN (SELECT min(rowid) FROM U WHERE QTY >= 0 GROUP BY NAME)"},
      {"CREATE INDEX INDENT ON U (QTY) FOR TRIM(NAME) == ' n1'", "INDENT", "TRIM(NAME) == ' n1'", "NAME = ' n1'"},
  };
  for (const auto& [format, ext] : {std::pair{"dfdBaseIV", ".mdx"}, std::pair{"dfFoxPro2", ".cdx"},
                                    std::pair{"dfVisualFoxPro", ".cdx"}}) {
    SCOPED_TRACE(format);
    test::TempDir dir;
    auto c = test::Connect(dir.Path().string(), {{"DBFFormat", format}});
    Exec(*c, "CREATE TABLE U (NAME CHAR(8), QTY NUMERIC(8,2), BORN DATE, ACTIVE LOGICAL)");
    const std::string rows =
        "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 600) "
        "INSERT INTO U SELECT CASE WHEN i % 7 = 0 THEN ' n1' ELSE 'n' || (i % 40) END, (i % 300) - 150.25, "
        "CASE WHEN i % 11 = 0 THEN NULL ELSE date('1950-01-01', '+' || (i * 41) || ' days') END, i % 3 <> 0 FROM k";
    Exec(*c, rows);
    Exec(*c, "DELETE FROM U WHERE rowid % 5 = 0");
    const fs::path dbf = dir.Path() / "U.DBF";
    for (const Filtered& f : filtered) ASSERT_EQ(ErrorOf(*c, f.sql), "") << f.sql;
    auto expectTagsHoldWhatSqlSelects = [&] {
      auto table = TDBFDBase::OpenTable(dbf.string());
      auto index = TDBFIndexFile::Open(FindSiblingFile(dbf.string(), ext), *table);
      for (const Filtered& f : filtered) {
        SCOPED_TRACE(f.tag);
        const int i = index->GetIndexNo(f.tag);
        ASSERT_GE(i, 0);
        EXPECT_EQ(index->Tag(i).filter, f.filter);
        std::vector<std::vector<std::string>> live;
        index->ForEachKey(i, [&](uint32_t r, std::string_view) {
          table->SetRecNo(r - 1);
          if (!table->RecordDeleted()) live.push_back({std::to_string(r)});
          return true;
        });
        std::sort(live.begin(), live.end(),
                  [](const auto& a, const auto& b) { return std::stoi(a[0]) < std::stoi(b[0]); });
        EXPECT_EQ(live, Rows(*c, std::string("SELECT rowid FROM U WHERE ") + f.where + " ORDER BY rowid"));
      }
    };
    ExpectIndexMatchesTable(*c, dbf, ext);
    expectTagsHoldWhatSqlSelects();
    for (const char* sql : {"UPDATE U SET ACTIVE = NOT ACTIVE WHERE rowid % 4 = 0",
                            "UPDATE U SET BORN = date(BORN, '+400 days'), QTY = -QTY WHERE rowid % 3 = 0",
                            "UPDATE U SET NAME = ' n1' WHERE rowid % 13 = 0", "DELETE FROM U WHERE rowid % 6 = 0",
                            "INSERT INTO U VALUES (' n1', 2, '1970-06-01', 1), ('n2', -1, NULL, 0)"}) {
      SCOPED_TRACE(sql);
      ASSERT_EQ(ErrorOf(*c, sql), "");
      ExpectIndexMatchesTable(*c, dbf, ext);
      expectTagsHoldWhatSqlSelects();
    }
    ASSERT_EQ(ErrorOf(*c, "REINDEX U"), "");
    ExpectIndexMatchesTable(*c, dbf, ext);
    expectTagsHoldWhatSqlSelects();

    const auto before = FolderBytes(dir.Path());
    const std::pair<const char*, const char*> refused[] = {
        {"CREATE INDEX X ON U (NAME) FOR", "a condition is expected after FOR"},
        {"CREATE INDEX X ON U (NAME) FOR ;", "a condition is expected after FOR"},
        {"CREATE INDEX X ON U (NAME) FOR NOSUCH", "the FOR condition NOSUCH does not parse (Unknown field NOSUCH"},
        {"CREATE INDEX X ON U (NAME) FOR QTY >", "does not parse (Invalid expression"},
        {"CREATE INDEX X ON U (NAME) FOR NAME", "the FOR condition NAME is not a logical expression"},
        {"CREATE INDEX X ON U (NAME) FOR YEAR(BORN)", "is not a logical expression"},
        {"CREATE INDEX X ON U (NAME) FOR TRANSFORM(NAME) = 'x'",
         "cannot be evaluated here (Unknown function: TRANSFORM); nothing was changed"},
        {"CREATE INDEX X ON U (NAME) FOR ISNULL(BORN)", "cannot be evaluated here (The function ISNULL has no SQL"},
        {"CREATE INDEX X ON U (NAME) WHERE ACTIVE", "Unexpected token WHERE"},
        {"CREATE INDEX ACT ON U (QTY) FOR ACTIVE", "the index already has a tag ACT"},
    };
    for (const auto& [sql, message] : refused) {
      SCOPED_TRACE(sql);
      const std::string error = ErrorOf(*c, sql);
      EXPECT_NE(error.find(message), std::string::npos) << error;
      EXPECT_EQ(FolderBytes(dir.Path()), before);
    }
  }
}

// CREATE INDEX on an xBase expression: text keys as wide as the value on a blank record (as
// xBase makes them), numeric and date keys of their kind; kept through writes and REINDEX.
// Expressions that make no key are refused, the files unchanged.
TEST(DbfIndexWrite, CreateIndexOnAnExpression) {
  struct Made {
    const char* sql;
    const char* tag;
    const char* expression;
    char keyType;
    uint32_t keyLength;  // 0: a number's, kind by kind
  };
  const Made made[] = {
      {"CREATE INDEX UP ON U (UPPER(NAME) + DTOS(BORN))", "UP", "UPPER(NAME) + DTOS(BORN)", 'C', 16},
      {"CREATE INDEX YM ON U (STR(YEAR(BORN), 4) + STRZERO(MONTH(BORN), 2) DESC) FOR !EMPTY(BORN)", "YM",
       "STR(YEAR(BORN), 4) + STRZERO(MONTH(BORN), 2)", 'C', 6},
      {"CREATE INDEX L3 ON U (LEFT(NAME, 3))", "L3", "LEFT(NAME, 3)", 'C', 3},
      {"CREATE UNIQUE INDEX TWICE ON U (QTY * 2)", "TWICE", "QTY * 2", 'N', 0},
      {"CREATE INDEX SAMEDAY ON U (STOD(DTOS(BORN)))", "SAMEDAY", "STOD(DTOS(BORN))", 'D', 8},
  };
  for (const auto& [format, ext] : {std::pair{"dfdBaseIV", ".mdx"}, std::pair{"dfVisualFoxPro", ".cdx"}}) {
    SCOPED_TRACE(format);
    test::TempDir dir;
    auto c = test::Connect(dir.Path().string(), {{"DBFFormat", format}});
    Exec(*c, "CREATE TABLE U (NAME CHAR(8), QTY NUMERIC(8,2), BORN DATE)");
    Exec(*c, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 500) "
             "INSERT INTO U SELECT 'n' || (i % 40), (i % 90) - 40.5, "
             "CASE WHEN i % 9 = 0 THEN NULL ELSE date('1950-01-01', '+' || (i * 37) || ' days') END FROM k");
    const fs::path dbf = dir.Path() / "U.DBF";
    for (const Made& m : made) ASSERT_EQ(ErrorOf(*c, m.sql), "") << m.sql;
    {
      auto table = TDBFDBase::OpenTable(dbf.string());
      auto index = TDBFIndexFile::Open(FindSiblingFile(dbf.string(), ext), *table);
      for (const Made& m : made) {
        SCOPED_TRACE(m.tag);
        const int i = index->GetIndexNo(m.tag);
        ASSERT_GE(i, 0);
        EXPECT_EQ(index->Tag(i).expression, m.expression);
        EXPECT_EQ(index->Tag(i).keyType, m.keyType);
        EXPECT_EQ(index->Tag(i).keyLength, m.keyLength ? m.keyLength : std::string(ext) == ".mdx" ? 12u : 8u);
      }
    }
    ExpectIndexMatchesTable(*c, dbf, ext);
    for (const char* sql : {"UPDATE U SET NAME = 'm' || rowid, BORN = NULL WHERE rowid % 4 = 0",
                            "DELETE FROM U WHERE rowid % 7 = 0", "INSERT INTO U VALUES ('zz', 1, '2001-02-03')",
                            "REINDEX U"}) {
      SCOPED_TRACE(sql);
      ASSERT_EQ(ErrorOf(*c, sql), "");
      ExpectIndexMatchesTable(*c, dbf, ext);
    }
    const auto before = FolderBytes(dir.Path());
    const std::pair<const char*, const char*> refused[] = {
        {"CREATE INDEX X ON U (UPPER(NOSUCH))",
         "the key expression UPPER(NOSUCH) does not parse (Unknown field NOSUCH"},
        {"CREATE INDEX X ON U (TRANSFORM(NAME))", "cannot be evaluated here (Unknown function: TRANSFORM)"},
        {"CREATE INDEX X ON U (TRIM(NAME))", "is empty on a blank record"},
        {"CREATE INDEX X ON U (QTY > 1)", "the key expression QTY > 1 (type L) cannot be indexed here"},
        {"CREATE INDEX X ON U (REPLICATE(NAME, 40))", "is too long for an index"},
        {"CREATE INDEX X ON U (NAME + 1)", "does not parse (Invalid arguments for addition"},
        {"CREATE INDEX X ON U (BORN + 1)", "BORN + 1 cannot be evaluated here (The operator + on these operands"},
    };
    for (const auto& [sql, message] : refused) {
      SCOPED_TRACE(sql);
      const std::string error = ErrorOf(*c, sql);
      EXPECT_NE(error.find(message), std::string::npos) << error;
      EXPECT_EQ(FolderBytes(dir.Path()), before);
    }
  }
}

// Keys from the date and number functions equal what SQLite's own functions make of the same
// records: a tag keyed STR(YEAR(BORN), 4) + STRZERO(MONTH(BORN), 2) + STRZERO(DAY(BORN), 2) is
// DTOS(BORN) (an empty date: "   0" and zeros, as xBase gives), one keyed STRZERO(QTY, 9, 2)
// the amount with its sign in front, STR gives every decimal asked for (of a field alone, its
// width and decimals), one keyed TRIM(NAME) + '|' keeps leading blanks, and
// LEFT and RIGHT (keywords in SQL) take a character field at its full width.
TEST(DbfIndexWrite, KeysOfTheDateAndNumberFunctionsAreTheXBaseOnes) {
  test::TempDir dir;
  auto c = test::Connect(dir.Path().string(), {{"DBFFormat", "dfFoxPro2"}});
  Exec(*c, "CREATE TABLE K (NAME CHAR(8), QTY NUMERIC(8,2), BORN DATE)");
  Exec(*c, "INSERT INTO K VALUES (' ab', -5.5, '1999-12-31'), ('ab  ', 12.3, '2024-02-29'), ('', 0, NULL), "
           "('x', -1234.25, '1066-10-14')");
  auto table = TDBFDBase::OpenTable((dir.Path() / "K.DBF").string());
  struct KeyCase {
    const char* expression;
    uint32_t keyLength;
    const char* sql;  // the key of each record, by SQLite
  };
  const KeyCase cases[] = {
      {"STR(YEAR(BORN), 4) + STRZERO(MONTH(BORN), 2) + STRZERO(DAY(BORN), 2)", 8,
       "SELECT coalesce(strftime('%Y%m%d', BORN), '   00000') FROM K ORDER BY rowid"},
      {"STRZERO(QTY, 9, 2)", 9,
       "SELECT CASE WHEN QTY < -0.005 THEN '-' || printf('%08.2f', -QTY) ELSE printf('%09.2f', abs(QTY)) END "
       "FROM K ORDER BY rowid"},
      {"STR(QTY, 10, 2) + STR(QTY)", 18, "SELECT printf('%10.2f%8.2f', QTY, QTY) FROM K ORDER BY rowid"},
      {"LEFT(NAME, 2) + RIGHT(NAME, 3)", 5,
       "SELECT substr(substr(coalesce(NAME, '') || '        ', 1, 8), 1, 2) || "
       "substr(substr(coalesce(NAME, '') || '        ', 1, 8), 6, 3) FROM K ORDER BY rowid"},
      {"TRIM(NAME) + '|'", 9,
       "SELECT substr(rtrim(coalesce(NAME, '')) || '|' || '         ', 1, 9) FROM K ORDER BY rowid"},
      {"DTOC(BORN, 1) + CDOW(BORN)", 17,
       "SELECT substr(coalesce(strftime('%Y%m%d', BORN), '        ') || CASE strftime('%w', BORN) WHEN '0' THEN "
       "'Sunday' WHEN '1' THEN 'Monday' WHEN '2' THEN 'Tuesday' WHEN '3' THEN 'Wednesday' WHEN '4' THEN 'Thursday' "
       "WHEN '5' THEN 'Friday' WHEN '6' THEN 'Saturday' ELSE '' END || "
       "'                 ', 1, 17) FROM K ORDER BY rowid"},
  };
  for (const KeyCase& k : cases) {
    SCOPED_TRACE(k.expression);
    TDBFIndexTag tag;
    tag.name = "T", tag.expression = k.expression, tag.keyLength = k.keyLength, tag.keyType = 'C';
    tag.parsed.Parse(tag.expression, *table);
    TDBFKeyCalculator calc(c->Engine().Handle(), tag, TIndexFileType::itCDX, *table);
    std::vector<std::vector<std::string>> keys;
    std::string key;
    for (table->First(); !table->Eof(); table->Next()) {
      calc.Compute(*table, key);
      keys.push_back({key});
    }
    EXPECT_EQ(keys, Rows(*c, k.sql));
  }
}

// ALTER COLUMN on a field of the dBase IV fixture (code page 852, a memo file, an MDX of five
// tags written by another tool): a tag whose key is the field alone is rebuilt, every tag then
// equals a rebuild from the new table; a tag that uses the field in an expression is refused
// and nothing changes.
TEST(DbfIndexWrite, AlterColumnRebuildsTheTagsOfTheField) {
  test::TempDir dir;
  CopyFixture("db4_cp852_mdx", dir.Path());
  auto c = test::Connect(dir.Path().string(), {{"IndexOnReading", "ikNative"}});
  const fs::path dbf = dir.Path() / "db4_cp852_mdx.dbf";
  const auto before = FolderBytes(dir.Path());
  const std::string error = ErrorOf(*c, "ALTER TABLE db4_cp852_mdx ALTER CITY CHAR(40)");
  EXPECT_NE(error.find("the index tag UCITY uses the field (UPPER(CITY)) in an expression and its keys would "
                       "change"),
            std::string::npos)
      << error;
  EXPECT_TRUE(FolderBytes(dir.Path()) == before);
  const auto rows = Rows(*c, "SELECT * FROM db4_cp852_mdx");
  for (const char* sql :
       {"ALTER TABLE db4_cp852_mdx ALTER NAME CHAR(40)", "ALTER TABLE db4_cp852_mdx ALTER ID CHAR(8)"}) {
    SCOPED_TRACE(sql);
    ASSERT_EQ(ErrorOf(*c, sql), "");
    EXPECT_EQ(FolderBytes(dir.Path()).size(), before.size());
    ExpectIndexMatchesTable(*c, dbf, ".mdx");
  }
  EXPECT_EQ(Rows(*c, "SELECT count(*) FROM db4_cp852_mdx")[0][0], std::to_string(rows.size()));
}

// A FoxPro table T of `records` records with a memo field and a compound index of two tags,
// every third record deleted, in `folder`.
void MakeIndexedMemoTable(const fs::path& folder, int records) {
  fs::create_directories(folder);
  auto c = test::Connect(folder.string(), {{"DBFFormat", "dfFoxPro2"}});
  Exec(*c, "CREATE TABLE T (NAME CHAR(40), N NUMERIC(10), NOTE MEMO)");
  Exec(*c, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " + std::to_string(records) +
               ") INSERT INTO T SELECT 'name ' || ((i * 7919) % " + std::to_string(records) +
               "), i, CASE WHEN i % 100 = 0 THEN 'memo ' || i END FROM k");
  Exec(*c, "CREATE INDEX NAME ON T (NAME)");
  Exec(*c, "CREATE INDEX N ON T (N DESC)");
  Exec(*c, "DELETE FROM T WHERE N % 3 = 0");
}

// The names of the files in which two folders' contents differ (files only in one included).
std::vector<std::string> Differing(const std::map<std::string, std::string>& a,
                                   const std::map<std::string, std::string>& b) {
  std::vector<std::string> out;
  for (const auto& [name, bytes] : a)
    if (!b.contains(name) || b.at(name) != bytes) out.push_back(name);
  for (const auto& [name, bytes] : b)
    if (!a.contains(name)) out.push_back(name);
  return out;
}

// A process that has ended: its number names no process (until the system hands it out again).
pid_t EndedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

// A swap journal left beside T.DBF: whoever opens the table next renames what is still there in
// the journal's order and removes it, so the table and its index are both the new ones; a
// journal that names files already renamed changes nothing; one of a running process, one
// that is not whole or one that names files not the table's is left alone.
TEST(DbfIndexWrite, ASwapJournalLeftBehindIsFinishedByTheNextReader) {
  test::TempDir dir;
  const fs::path original = dir.Path() / "original", packed = dir.Path() / "packed";
  MakeIndexedMemoTable(original, 300);
  fs::copy(original, packed);
  Exec(*test::Connect(packed.string()), "PACK T");
  const auto before = FolderBytes(original), after = FolderBytes(packed);
  ASSERT_NE(before.at("T.DBF"), after.at("T.DBF"));
  ASSERT_NE(before.at("T.cdx"), after.at("T.cdx"));
  ASSERT_EQ(before.at("T.FPT"), after.at("T.FPT"));

  const std::string dead = std::to_string(EndedProcess()), live = std::to_string(getppid());
  const std::string cdxTemp = "T-new" + dead + ".cdx", dbfTemp = "T.DBF.tmp" + dead;
  auto journal = [&](const std::string& pid, const std::string& moves, const std::string& end = "end\n") {
    return "veltrastor swap 1\npid " + pid + "\n" + moves + end;
  };
  const std::string bothMoves = cdxTemp + "\tT.cdx\n" + dbfTemp + "\tT.DBF\n";
  struct Setup {
    const char* what;
    std::map<std::string, std::string> files;  // the folder's files besides the journal
    std::string journal;
    const std::map<std::string, std::string>* result;  // the folder afterwards; null: as set up
  };
  auto with = [](std::map<std::string, std::string> files, const std::string& name, const std::string& bytes) {
    files[name] = bytes;
    return files;
  };
  const std::vector<Setup> setups = {
      {"stopped before the first rename", with(with(before, cdxTemp, after.at("T.cdx")), dbfTemp, after.at("T.DBF")),
       journal(dead, bothMoves), &after},
      {"stopped between the index and the table", with(with(before, "T.cdx", after.at("T.cdx")), dbfTemp,
                                                        after.at("T.DBF")),
       journal(dead, bothMoves), &after},
      {"stopped before the journal was removed", after, journal(dead, bothMoves), &after},
      {"temporary files gone", before, journal(dead, bothMoves), &before},
      {"its process still running", with(with(before, cdxTemp, after.at("T.cdx")), dbfTemp, after.at("T.DBF")),
       journal(live, bothMoves), nullptr},
      {"not whole", with(with(before, cdxTemp, after.at("T.cdx")), dbfTemp, after.at("T.DBF")),
       journal(dead, bothMoves, ""), nullptr},
      {"naming a file that is not the table's", with(before, "X.DBF.tmp" + dead, after.at("T.DBF")),
       journal(dead, "X.DBF.tmp" + dead + "\tT.DBF\n"), nullptr},
      {"naming another table's file", with(before, "TX.DBF.tmp" + dead, after.at("T.DBF")),
       journal(dead, "TX.DBF.tmp" + dead + "\tTX.DBF\n"), nullptr},
      {"naming a file in another folder", with(before, dbfTemp, after.at("T.DBF")),
       journal(dead, "T/../" + dbfTemp + "\tT.DBF\n"), nullptr},
  };
  const fs::path work = dir.Path() / "work";
  for (const Setup& s : setups) {
    for (const bool throughEngine : {false, true}) {
      SCOPED_TRACE(std::string(s.what) + (throughEngine ? ", opened by a query" : ", opened by a reader"));
      fs::remove_all(work);
      fs::create_directories(work);
      for (const auto& [name, bytes] : s.files) test::WriteWholeFile((work / name).string(), bytes);
      test::WriteWholeFile((work / "T.DBF.swap").string(), s.journal);
      const auto set = FolderBytes(work);
      if (throughEngine) {
        auto c = test::Connect(work.string());
        EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM T WHERE NOTE LIKE 'memo %'"), "2");
        ExpectIndexMatchesTable(*c, work / "T.DBF", ".cdx");
      } else {
        (void)TDBFDBase::OpenTable((work / "T.DBF").string());
      }
      EXPECT_EQ(Differing(FolderBytes(work), s.result ? *s.result : set), std::vector<std::string>());
    }
  }
}

#ifdef VELTRASTOR_SQL_TOOL
// After a statement killed at some moment and the next open: the table T.DBF and its index
// `indexFile` are both the files from `before` or both those from `after`; the first old and
// the first new state seen are also compared with a rebuild of the index.
class TogetherAfterKill {
 public:
  TogetherAfterKill(std::map<std::string, std::string> before, std::map<std::string, std::string> after,
                    std::string indexFile)
      : before_(std::move(before)), after_(std::move(after)), index_(std::move(indexFile)) {}
  void Check(TDBFConnection& c, const fs::path& work) {
    EXPECT_FALSE(fs::exists(work / "T.DBF.swap"));
    const std::string table = test::ReadWholeFile((work / "T.DBF").string());
    const std::string index = test::ReadWholeFile((work / index_).string());
    const bool isOld = table == before_.at("T.DBF");
    EXPECT_TRUE(isOld || table == after_.at("T.DBF")) << "a table that is neither, " << table.size() << " bytes";
    EXPECT_TRUE(index == (isOld ? before_ : after_).at(index_))
        << (isOld ? "the old table with another index" : "the new table with another index");
    bool& checked = isOld ? checkedOld_ : checkedNew_;
    if (!checked) ExpectIndexMatchesTable(c, work / "T.DBF", fs::path(index_).extension().string());
    checked = true;
  }

 private:
  std::map<std::string, std::string> before_, after_;
  std::string index_;
  bool checkedOld_ = false, checkedNew_ = false;
};

// PACK of a table with an index and a memo file, and ALTER COLUMN of a field a tag uses, killed at
// many moments: after the next open the table and its index are both the old ones or both the new
// ones, and the values are those of the table.
TEST(DbfIndexWrite, PackAndAlterKilledAtAnyMomentLeaveTheTableAndItsIndexTogether) {
  test::TempDir dir;
  const fs::path original = dir.Path() / "original", done = dir.Path() / "done";
  MakeIndexedMemoTable(original, 60000);
  for (const std::string statement : {"PACK T", "ALTER TABLE T ALTER COLUMN NAME CHAR(60)"}) {
    SCOPED_TRACE(statement);
    fs::remove_all(done);
    fs::copy(original, done);
    const auto whole = test::TimeSqlTool(done, statement);
    ASSERT_GE(whole.count(), 0);
    const auto before = FolderBytes(original), after = FolderBytes(done);
    ASSERT_NE(before.at("T.DBF"), after.at("T.DBF"));
    ASSERT_NE(before.at("T.cdx"), after.at("T.cdx"));
    const fs::path work = dir.Path() / "work";
    TogetherAfterKill together(before, after, "T.cdx");
    test::KillSqlToolAtMoments(original, work, statement, whole, [&] {
      auto c = test::Connect(work.string());
      EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM T"), "40000");
      EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM T WHERE NOTE LIKE 'memo %'"), "400");
      together.Check(*c, work);
    });
  }
}

// ALTER TABLE of a dBase IV table with an MDX dated before today, killed at many moments: the
// table and its index are swapped in together, so the index is never older than its table
// (which would make it unreadable) and always agrees with it.
TEST(DbfIndexWrite, AlterKilledAtAnyMomentLeavesTheTableAndItsIndexTogether) {
  test::TempDir dir;
  const fs::path original = dir.Path() / "original", done = dir.Path() / "done";
  fs::create_directories(original);
  {
    auto c = test::Connect(original.string(), {{"DBFFormat", "dfdBaseIV"}});
    Exec(*c, "CREATE TABLE T (NAME CHAR(40), N NUMERIC(10))");
    Exec(*c, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 60000) "
             "INSERT INTO T SELECT 'name ' || ((i * 7919) % 60000), i FROM k");
    Exec(*c, "CREATE INDEX NAME ON T (NAME)");
    Exec(*c, "CREATE INDEX N ON T (N)");
  }
  for (const auto& [file, at] : {std::pair("T.DBF", 1), std::pair("T.mdx", 44)}) {
    std::string bytes = test::ReadWholeFile((original / file).string());
    bytes.replace(size_t(at), 3, "\x78\x01\x01");  // 2020-01-01
    test::WriteWholeFile((original / file).string(), bytes);
  }
  const std::string statement = "ALTER TABLE T ADD COLUMN EXTRA NUMERIC(5)";
  fs::copy(original, done);
  const auto whole = test::TimeSqlTool(done, statement);
  ASSERT_GE(whole.count(), 0);
  const auto before = FolderBytes(original), after = FolderBytes(done);
  ASSERT_NE(before.at("T.mdx"), after.at("T.mdx"));
  const fs::path work = dir.Path() / "work";
  TogetherAfterKill together(before, after, "T.mdx");
  test::KillSqlToolAtMoments(original, work, statement, whole, [&] {
    auto c = test::Connect(work.string());
    EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM T WHERE N > 59990"), "10");
    together.Check(*c, work);
  });
}

// REINDEX killed at any moment leaves the old index file or the new one, never a torn one.
TEST(DbfIndexWrite, ReindexKilledAtAnyMomentLeavesTheOldOrTheNewIndex) {
  test::TempDir dir;
  const fs::path original = dir.Path() / "original";
  fs::create_directories(original);
  {
    auto c = test::Connect(original.string(), {{"DBFFormat", "dfFoxPro2"}});
    Exec(*c, "CREATE TABLE T (NAME CHAR(40), N NUMERIC(10))");
    Exec(*c, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 60000) "
             "INSERT INTO T SELECT 'name ' || ((i * 7919) % 60000), i FROM k");
    Exec(*c, "CREATE INDEX NAME ON T (NAME)");
    Exec(*c, "CREATE INDEX N ON T (N DESC)");
    // Entries moved about in place: the rebuilt file differs from this one.
    Exec(*c, "UPDATE T SET NAME = 'moved ' || N WHERE N % 3 = 0");
  }
  const fs::path done = dir.Path() / "done";
  fs::copy(original, done);
  const auto whole = test::TimeSqlTool(done, "REINDEX T");
  ASSERT_GE(whole.count(), 0);
  const std::string before = test::ReadWholeFile((original / "T.cdx").string());
  const std::string after = test::ReadWholeFile((done / "T.cdx").string());
  ASSERT_NE(before, after);
  const std::string table = test::ReadWholeFile((original / "T.DBF").string());
  const fs::path work = dir.Path() / "work";
  test::KillSqlToolAtMoments(original, work, "REINDEX T", whole, [&] {
    const std::string now = test::ReadWholeFile((work / "T.cdx").string());
    EXPECT_TRUE(now == before || now == after) << "an index that is neither, " << now.size() << " bytes";
    EXPECT_EQ(test::ReadWholeFile((work / "T.DBF").string()), table);
  });
}
#endif

}  // namespace
}  // namespace veltrastor
