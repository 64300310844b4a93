// A statement that reads a table whole is served from the file without SQLite stepping
// through it; everything it gives must equal what SQLite gives for the same rows: columns and
// their types, every value and its storage class, the count of undecodable values, and the
// error when such values must fail the statement. Tables: every fixture written by an
// independent tool (tests/fixtures/dbf) and the malformed ones (tests/fixtures/dbf-malformed).
#include <gtest/gtest.h>

#include <filesystem>

#include "EngineTestSupport.h"
#include "dbf/MiniJson.h"
#include "platform/Text.h"

namespace veltrastor {
namespace {

namespace fs = std::filesystem;

struct Result {
  std::vector<std::string> columns;  // name, types and declared type of each column
  std::vector<std::vector<std::string>> rows;  // storage class + text of each value
  bool direct = false;
  unsigned warnings = 0;
};

Result Read(TDBFConnection& c, const std::string& sql) {
  Result r;
  auto q = c.NewQuery();
  q->SetSQL(sql);
  q->Open();
  auto* rs = dynamic_cast<TDBFDirectRecordSet*>(q.get());
  r.direct = rs->ReadsFileDirectly();
  for (int i = 0; i < q->FieldCount(); ++i) {
    const TDacFieldDesc& f = q->Field(i);
    r.columns.push_back(f.Name + " " + f.NativeType + " " + std::to_string(static_cast<int>(f.DataType)) + " " +
                        std::to_string(f.Length) + "," + std::to_string(f.Precision) + "," +
                        std::to_string(f.Scale) + " " + rs->DeclaredType(i));
  }
  while (q->Next()) {
    std::vector<std::string> row;
    for (int i = 0; i < q->FieldCount(); ++i)
      row.push_back(std::to_string(rs->ValueType(i)) + ":" + std::string(q->AsStringView(i)));
    r.rows.push_back(std::move(row));
  }
  r.warnings = q->WarningCount();
  return r;
}

// The message of the statement's error without the statement's text, or "".
std::string ErrorMessage(TDBFConnection& c, const std::string& sql) {
  std::string e = test::ErrorOf(c, sql);
  return e.substr(std::min(e.size(), e.find("\r\n")));
}

std::vector<fs::path> Tables(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (LowerCase(e.path().extension().string()) == ".dbf") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(DBFEngineWholeTableRead, EqualsTheRowsSqliteGivesForEveryFixture) {
  const fs::path root = test::FixturePath("dbf");
  size_t tables = 0;
  for (const fs::path& file : Tables(root)) {
    SCOPED_TRACE(file.string());
    const std::string stem = file.stem().string();
    test::TempDir dir;
    test::CopyTable(fs::relative(file, root).replace_extension().string(), dir.Path(), stem);
    auto c = test::Connect(dir.Path().string(), {{"IgnoreDataErrors", "True"}});
    Result direct = Read(*c, "SELECT * FROM " + stem);
    Result engine = Read(*c, "SELECT * FROM " + stem + " WHERE 1");
    EXPECT_TRUE(direct.direct);
    EXPECT_FALSE(engine.direct);
    EXPECT_EQ(direct.columns, engine.columns);
    EXPECT_EQ(direct.rows, engine.rows);
    EXPECT_EQ(direct.warnings, engine.warnings);
    ++tables;
  }
  EXPECT_GT(tables, 0u);
}

TEST(DBFEngineWholeTableRead, UndecodableValuesAreCountedOrFailAsThroughSqlite) {
  const std::string folder = test::FixturePath("dbf-malformed");
  for (const char* table : {"BADDATE", "BADNUM", "EARLYDATE", "MEMOPAST", "SHORT"}) {
    SCOPED_TRACE(table);
    {
      auto c = test::Connect(folder, {{"IgnoreDataErrors", "True"}});
      Result direct = Read(*c, std::string("select * from ") + table);
      const TDBFReadSummary afterDirect = c->ReadIssues();
      c->ResetReadIssues();
      Result engine = Read(*c, std::string("select * from ") + table + " where 1");
      EXPECT_TRUE(direct.direct);
      EXPECT_EQ(direct.rows, engine.rows);
      EXPECT_EQ(direct.warnings, engine.warnings);
      EXPECT_EQ(afterDirect.invalidValues, c->ReadIssues().invalidValues);
      EXPECT_EQ(afterDirect.messages, c->ReadIssues().messages);
    }
    auto strict = test::Connect(folder, {{"IgnoreDataErrors", "False"}});
    EXPECT_EQ(ErrorMessage(*strict, std::string("select * from ") + table),
              ErrorMessage(*strict, std::string("select * from ") + table + " where 1"));
  }
}

TEST(DBFEngineWholeTableRead, OnlyStatementsThatReadTheTableUnchangedAreServedFromTheFile) {
  test::TempDir dir;
  test::CopyTable("python-dbf/db3_cp437_memo", dir.Path(), "T");
  auto c = test::Connect(dir.Path().string(), {{"IgnoreDataErrors", "True"}});
  const std::vector<std::string> names = [&] {
    std::vector<std::string> n;
    auto q = c->NewQuery();
    q->SetSQL("select * from T where 1");
    q->Open();
    for (int i = 0; i < q->FieldCount(); ++i) n.push_back(q->Field(i).Name);
    return n;
  }();
  ASSERT_GE(names.size(), 2u);
  const std::string a = names[0], b = names[1];
  struct Case {
    std::string sql;
    std::string same;  // the statement SQLite answers with the same rows
    bool direct;
  } cases[] = {
      {"  SELECT\n *\tFROM t ; ", "select * from T where 1", true},
      {"select " + b + ", \"" + a + "\" from [T]", "select " + b + ", " + a + " from T where 1", true},
      {"select " + a + ", " + a + " from T", "", false},  // a field twice
      {"select *, rowid from T", "", false},
      {"select * from T limit 2", "", false},
      {"select * from T order by " + a, "", false},
      {"select " + a + " as x from T", "", false},
      {"select count(*) from T", "", false},
      {"create temp table tt as select * from T; select * from tt", "", false},  // not a DBF table
      // A view names its table in the columns' origins, not its own filter.
      {"create temp view v as select * from T where 0; select * from v", "select * from T where 0", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sql);
    Result r = Read(*c, k.sql);
    EXPECT_EQ(r.direct, k.direct);
    if (!k.same.empty()) {
      EXPECT_EQ(r.rows, Read(*c, k.same).rows);
    }
  }
}

struct Count {
  int64_t rows = -1;
  bool direct = false;
};

Count CountOf(TDBFConnection& c, const std::string& sql) {
  Count r;
  auto q = c.NewQuery();
  q->SetSQL(sql);
  q->Open();
  r.direct = dynamic_cast<TDBFDirectRecordSet*>(q.get())->CountsFileDirectly();
  if (q->Next()) r.rows = q->AsInt64(0);
  EXPECT_FALSE(q->Next());
  return r;
}

// The count a reader asks for before it reads a whole table is taken from the records'
// deletion marks: it must be SQLite's count of the same rows, the rows the scan gives, and the
// live records the independent reader saw.
TEST(DBFEngineWholeTableRead, CountOfAWholeTableIsSqlitesCountForEveryFixture) {
  const fs::path root = test::FixturePath("dbf");
  std::vector<fs::path> tables = Tables(root);
  // Short files and undecodable values: the count is of the records present in the file.
  for (const char* table : {"BADDATE", "BADNUM", "EARLYDATE", "MEMOPAST", "SHORT"})
    tables.push_back(fs::path(test::FixturePath("dbf-malformed")) / (std::string(table) + ".dbf"));
  for (const fs::path& file : tables) {
    SCOPED_TRACE(file.string());
    const std::string stem = file.stem().string();
    auto c = test::Connect(file.parent_path().string(), {{"IgnoreDataErrors", "True"}});
    Count direct = CountOf(*c, "select count(1) from (SELECT * FROM " + stem + ") a");
    Count engine = CountOf(*c, "select count(1) from (SELECT * FROM " + stem + " WHERE 1) a");
    EXPECT_TRUE(direct.direct);
    EXPECT_FALSE(engine.direct);
    EXPECT_EQ(direct.rows, engine.rows);
    EXPECT_EQ(direct.rows, static_cast<int64_t>(Read(*c, "SELECT * FROM " + stem).rows.size()));
    fs::path json = file;
    json.replace_extension(".expected.json");
    if (fs::exists(json)) {
      test::Json expected = test::JsonParser(test::ReadWholeFile(json.string())).Parse();
      int64_t live = 0;
      for (const auto& r : expected["records"].items) live += r["deleted"].boolean ? 0 : 1;
      EXPECT_EQ(direct.rows, live);
    }
  }
}

TEST(DBFEngineWholeTableRead, CountsOnlyWholeTableStatementsFromTheFile) {
  test::TempDir dir;
  test::CopyTable("harbour/hb_six_smt", dir.Path(), "T");  // 400 records, every 19th deleted: 379 live
  auto c = test::Connect(dir.Path().string(), {{"IgnoreDataErrors", "True"}});
  auto q = c->NewQuery();
  q->SetSQL("select * from T where 1");
  q->Open();
  const std::string a = q->Field(0).Name, b = q->Field(1).Name;
  q->Close();
  struct Case {
    std::string sql;
    int64_t rows;
    bool direct;
  } cases[] = {
      {"select count(1) from (select * from T) a", 379, true},
      {" SELECT COUNT( * ) FROM ( select " + b + ", \"" + a + "\" from [t] ) AS \"x\" ;", 379, true},
      {"select count(1) from (select * from T)", 379, true},
      {"select count(1) from (select * from T where rowid > 20) a", 360, false},
      {"select count(1) from (select * from T limit 5) a", 5, false},
      {"select count(1) from (select " + a + ", " + a + " from T) a", 379, false},
      {"select count(1) from (select * from T) a where 0", 0, false},
      {"select count(1) + 0 from (select * from T) a", 379, false},
      {"select count(1) from (select * from T) a, (select * from T) b", 379 * 379, false},
      {"create temp view v as select * from T where rowid <= 4; select count(1) from (select * from v) a", 4, false},
      {"delete from T where rowid in (1, 2); select count(1) from (select * from T) a", 377, true},
      {"begin; delete from T where rowid = 5; select count(1) from (select * from T) a", 376, true},
      {"rollback; select count(1) from (select * from T) a", 377, true},
      {"delete from T; select count(1) from (select * from T) a", 0, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.sql);
    Count r = CountOf(*c, k.sql);
    EXPECT_EQ(r.rows, k.rows);
    EXPECT_EQ(r.direct, k.direct);
  }
}

}  // namespace
}  // namespace veltrastor
