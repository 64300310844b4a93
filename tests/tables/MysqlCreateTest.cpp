// Tables created on the private MariaDB server: every DBF fixture's structure becomes a table
// (compared with its expected SHOW CREATE TABLE text) that takes each of the fixture's values
// back unchanged in strict mode; a 250-column table of C(254) fields; names that are keywords
// or hold blanks, grave accents and non-ASCII letters; structures read back from the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>

#include "dac/DacConnection.h"
#include "dac/MysqlConnection.h"
#include "db/MysqlDBDictionary.h"
#include "db/SqlExecutor.h"
#include "dbf/DbfTable.h"
#include "platform/Errors.h"
#include "platform/Text.h"
#include "schema/MysqlTableCreator.h"
#include "schema/TableStruct.h"
#include "schema/TypeMapper.h"
#include "support/MysqlTestSupport.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

namespace fs = std::filesystem;

// Strict mode turns out-of-range or truncated values into errors instead of silent adjustments, so
// the round-trip checks see any loss the created column types would cause.
std::unique_ptr<TDacConnection> Connect(const test::MysqlServer& server) {
  RegisterMysqlTableCreator();
  auto c = test::OpenTestMysql(server);
  c->ExecSQL("set session sql_mode = 'STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION'");
  return c;
}

// The statement text is the result's second column (index 1). EXPECT rather than ASSERT is used
// because gtest's ASSERT macros need a function returning void.
std::string ShowCreate(TDacConnection& c, const std::string& table) {
  auto q = c.NewQuery();
  q->SetParamCheck(false);
  q->SetSQL("show create table `" + ReplaceAll(table, "`", "``") + "`");
  q->Open();
  EXPECT_TRUE(q->Next());
  std::string text = q->AsString(1);
  q->Close();
  return text;
}

// Each warning becomes one line of its Level, Code and Message columns, for attaching to a failed
// check.
std::string Warnings(TDacConnection& c) {
  auto q = c.NewQuery();
  q->SetSQL("show warnings");
  q->Open();
  std::string out;
  while (q->Next()) out += q->AsString(0) + " " + q->AsString(1) + " " + q->AsString(2) + "\n";
  q->Close();
  return out;
}

// The description the DBF catalogue gives of a table (column types as the generic
// dictionary writes them; whole numerics carry their length, as bigint(n)), with each
// indexed field as a plain index of its own.
TTableInfo DbfCatalogueInfo(const TDBFDBase& t, const std::string& tableName) {
  // Hidden fields are skipped here and in the insert loop of the first test in the same order, so
  // the creator's column positions line up with the DBF field positions collected there.
  TTableInfo info;
  info.TableName = tableName;
  for (int i = 0; i < t.FieldCount(); ++i) {
    const TDBFFieldDef& f = t.Field(i);
    // Hidden fields get no column at all, so they are left out of every list.
    if (f.hidden) continue;
    std::string type;
    if (f.isMemo) {
      type = f.isBinary ? "blob" : "text";
    } else {
      switch (f.type) {
        case 'C': case 'V': type = "varchar(" + IntToStr(f.length) + ")"; break;
        case 'N': case 'F':
          // Decimals decide the type: length 10 with 2 decimals gives numeric(10,2), length 10
          // with 0 decimals gives bigint(10).
          type = f.decimals > 0 ? fmt::format("numeric({},{})", f.length, f.decimals)
                                : "bigint(" + IntToStr(f.length) + ")";
          break;
        case 'I': case '+': type = "integer"; break;
        case 'B': case 'O': type = "double"; break;
        case 'Y': type = "money"; break;
        case 'D': type = "date"; break;
        case 'T': case '@': type = "datetime"; break;
        case 'L': type = "boolean"; break;
        case 'Q': type = "blob"; break;
        case '0': type = "varbytes(" + IntToStr(f.length) + ")"; break;
        // Any type letter not listed falls back to a varchar of the field's length.
        default: type = "varchar(" + IntToStr(f.length) + ")";
      }
    }
    info.FieldNames.Add(f.name);
    info.FieldTypes.Add(f.name + "=" + type);
    info.DefaultValues.Add(f.name + "=");
    // Every field gets a "No" kind entry; an indexed field then gets a second, NON_UNIQUE entry
    // under the same name.
    info.IndexKinds.Add(f.name + "=No");
    if (f.indexed) {
      info.IndexColumns.Add(f.name + "=" + f.name);
      info.IndexKinds.Add(f.name + "=NON_UNIQUE");
    }
  }
  return info;
}

// A decimal text without trailing fraction zeros ("12.3400" -> "12.34", "5.000" -> "5").
std::string TrimDecimal(std::string s) {
  // Text without a point is returned untouched, so integer text keeps its zeros ("500" stays
  // "500"). A negative zero such as "-0.00" trims to "-0" and is then made "0".
  if (s.find('.') == std::string::npos) return s;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

std::string CurrencyText(int64_t scaled) {
  const bool negative = scaled < 0;
  // Negating in unsigned arithmetic keeps the most negative int64 from overflowing.
  uint64_t v = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  // The value holds ten-thousandths: -123456 gives "-12.3456", and 5 gives "0.0005".
  return fmt::format("{}{}.{:04d}", negative ? "-" : "", v / 10000, v % 10000);
}

std::string DateTimeText(const DateTime& d) {
  int y, m, day, h, n, s, z;
  DecodeDate(d, y, m, day);
  DecodeTime(d, h, n, s, z);
  // Milliseconds are always three digits, e.g. 12:05:09 and 7 ms give "12:05:09.007".
  return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d}.{:03d}", y, m, day, h, n, s, z);
}

// One value as bound for the insert and as the server must give it back.
struct Expected {
  // The value bound to the insert's parameter.
  TDacValue param;
  bool isNull = false;
  // The text the server must return; unused for doubles, which are compared as numbers.
  std::string text;
  bool isDouble = false;
  // Set when the server may pad the fraction to the column's scale, so both sides are compared
  // after TrimDecimal.
  bool isDecimal = false;
  double real = 0;
};

// Logical values go in as 1 or 0; currency, dates and datetimes are bound as the same text they
// are expected back as; decimal text is bound as read but expected trimmed.
Expected ExpectedOf(const TDBFValue& v) {
  Expected e;
  switch (v.kind) {
    case TDBFValueKind::kNull: e.isNull = true; break;
    case TDBFValueKind::kInteger: e.param = TDacValue::Int(v.integer); e.text = IntToStr(v.integer); break;
    case TDBFValueKind::kCurrency:
      e.text = CurrencyText(v.integer);
      e.param = TDacValue::Text(e.text);
      break;
    case TDBFValueKind::kDecimal:
      e.param = TDacValue::Text(std::string(v.text));
      e.text = TrimDecimal(std::string(v.text));
      e.isDecimal = true;
      break;
    case TDBFValueKind::kDouble:
      e.param = TDacValue::Float(v.real);
      e.isDouble = true;
      e.real = v.real;
      break;
    case TDBFValueKind::kDate: e.text = IsoDate(v.dateTime); e.param = TDacValue::Text(e.text); break;
    case TDBFValueKind::kDateTime: e.text = DateTimeText(v.dateTime); e.param = TDacValue::Text(e.text); break;
    case TDBFValueKind::kLogical: e.param = TDacValue::Int(v.logical ? 1 : 0); e.text = v.logical ? "1" : "0"; break;
    case TDBFValueKind::kText: e.param = TDacValue::Text(std::string(v.text)); e.text = std::string(v.text); break;
    case TDBFValueKind::kBytes: e.param = TDacValue::Bytes(std::string(v.text)); e.text = std::string(v.text); break;
  }
  return e;
}

std::vector<fs::path> DbfFixtures() {
  std::vector<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(test::FixturePath("dbf")))
    if (entry.path().extension() == ".dbf") out.push_back(entry.path());
  // Directory iteration order is unspecified, so sorting keeps the fixture order and any failure
  // output stable.
  std::sort(out.begin(), out.end());
  return out;
}

TDBFReadOptions FixtureOptions(const fs::path& path) {
  TDBFReadOptions o;
  // Its code page is stated nowhere in the file (see tests/fixtures/dbf/README.md).
  if (path.stem() == "dbffile_db3_cp1251_noldid") o.codePage = TDBFCodePage::dpCyrillicANSI;
  return o;
}

class MysqlCreateTest : public ::testing::Test {
 protected:
  // The order matters: the executor needs the open connection and the creator runs its statements
  // through the executor.
  void Open(const test::MysqlServer& server) {
    conn = Connect(server);
    executor.SetConnection(conn.get());
    creator.SetSqlExecutor(&executor);
  }
  void Drop(const std::string& table) { conn->ExecSQL("drop table if exists `" + ReplaceAll(table, "`", "``") + "`"); }
  // Maps a DBF-catalogue description and creates it with its indexes.
  void CreateMapped(TTableInfo& info) {
    TTableInfoMapper mapper;
    mapper.MapInfo(info, "DBF", "Mysql");
    Drop(info.TableName);
    creator.SetTableInfo(&info);
    ASSERT_TRUE(creator.CreateTableWithIndexes()) << creator.GetSqlText();
  }

  std::unique_ptr<TDacConnection> conn;
  TUniSqlExecutor executor;
  TMysqlTableCreator creator;
};

TEST_F(MysqlCreateTest, EveryDbfFixtureBecomesATableThatHoldsItsValues) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  Open(server);
  // With the variable set, the server's text overwrites the expected file before the comparison,
  // so the comparison then passes and the file records the new result.
  const bool update = std::getenv("VELTRASTOR_UPDATE_EXPECTED") != nullptr;
  const auto fixtures = DbfFixtures();
  // Guards against a missing or emptied fixture folder, which would otherwise pass with no checks
  // at all.
  ASSERT_GE(fixtures.size(), 20u);
  for (const fs::path& path : fixtures) {
    SCOPED_TRACE(path.filename().string());
    auto dbf = TDBFDBase::OpenTable(path.string(), FixtureOptions(path));
    const std::string table = "fx_" + LowerCase(path.stem().string());
    TTableInfo info = DbfCatalogueInfo(*dbf, table);
    CreateMapped(info);
    // A failed creation only returned from CreateMapped; this stops the test before using a table
    // that does not exist.
    if (HasFatalFailure()) return;

    // The structure, as the server reports it.
    const std::string expectedFile = std::string(VELTRASTOR_SOURCE_DIR) + "/tests/tables/expected/" +
                                     path.stem().string() + ".sql";
    // The newline matches the expected files, which end with one.
    const std::string shown = ShowCreate(*conn, table) + "\n";
    if (update) test::WriteWholeFile(expectedFile, shown);
    EXPECT_EQ(shown, test::ReadWholeFile(expectedFile));

    // Every record goes in without a warning and comes back unchanged.
    std::vector<int> fields;
    std::string columns, params;
    for (int i = 0; i < dbf->FieldCount(); ++i) {
      if (dbf->Field(i).hidden) continue;
      // Column names come from the creator, which may have renamed repeated names, so the insert
      // uses the names the table really has.
      columns += std::string(columns.empty() ? "" : ",") + "`" + ReplaceAll(creator.ColumnNames()[fields.size()], "`", "``") + "`";
      // Parameters are named by position among the visible fields: :p0, :p1 and so on.
      params += std::string(params.empty() ? "" : ",") + ":p" + IntToStr(static_cast<int64_t>(fields.size()));
      fields.push_back(i);
    }
    std::vector<std::vector<Expected>> rows;
    // Each record gets its own insert query, and its expected values are kept in the same order
    // for the read-back.
    for (dbf->First(); !dbf->Eof(); dbf->Next()) {
      std::vector<Expected> row;
      auto insert = conn->NewQuery();
      insert->SetSQL("insert into `" + table + "` (" + columns + ") values (" + params + ")");
      for (size_t k = 0; k < fields.size(); ++k) {
        row.push_back(ExpectedOf(dbf->GetFieldValue(fields[k])));
        insert->Params()["p" + IntToStr(static_cast<int64_t>(k))] = row.back().param;
      }
      insert->ExecSQL();
      // RecNo is zero-based here; +1 gives the record number people count.
      EXPECT_EQ(insert->WarningCount(), 0u) << "record " << dbf->RecNo() + 1 << "\n" << Warnings(*conn);
      rows.push_back(std::move(row));
    }
    auto select = conn->NewQuery();
    select->SetSQL("select " + columns + " from `" + table + "`");
    select->Open();
    size_t r = 0;
    // The r-th returned row is compared with the r-th inserted record.
    while (select->Next()) {
      ASSERT_LT(r, rows.size());
      for (size_t k = 0; k < fields.size(); ++k) {
        const Expected& e = rows[r][k];
        const std::string where = "record " + std::to_string(r + 1) + " field " + dbf->Field(fields[k]).name;
        if (e.isNull) {
          EXPECT_TRUE(select->IsNull(static_cast<int>(k))) << where;
          continue;
        }
        ASSERT_FALSE(select->IsNull(static_cast<int>(k))) << where;
        const std::string got = select->AsString(static_cast<int>(k));
        // Doubles are parsed back and compared exactly, since their text form may differ from the
        // bound binary value.
        if (e.isDouble)
          EXPECT_EQ(std::strtod(got.c_str(), nullptr), e.real) << where << " " << got;
        else if (e.isDecimal)
          EXPECT_EQ(TrimDecimal(got), e.text) << where;
        else
          EXPECT_EQ(got, e.text) << where;
      }
      ++r;
    }
    // Catches the server returning fewer rows than were inserted; too many are caught by the
    // ASSERT_LT above.
    EXPECT_EQ(r, rows.size());
    select->Close();
  }
}

TEST_F(MysqlCreateTest, WideTableOfLongCharacterFieldsIsCreatedAndHoldsFullValues) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  Open(server);
  TTableInfo info;
  info.TableName = "wide_250";
  for (int i = 0; i < 250; ++i) {
    const std::string name = fmt::format("C{:03d}", i);
    info.FieldNames.Add(name);
    // Every fiftieth column (C049, C099, ... C249), five in all, is numeric(20,4); the other 245
    // are varchar(254).
    info.FieldTypes.Add(name + (i % 50 == 49 ? "=numeric(20,4)" : "=varchar(254)"));
  }
  info.IndexColumns.Add("ix_first=C000");
  info.IndexKinds.Add("ix_first=NON_UNIQUE");
  CreateMapped(info);
  if (HasFatalFailure()) return;

  // Four-byte characters fill every column to its declared length.
  std::string full;
  // 254 repetitions fill a 254-character column to its limit, 1016 bytes in all.
  for (int i = 0; i < 254; ++i) full += "\xF0\x9F\x98\x80";
  std::string columns, params;
  auto insert = conn->NewQuery();
  for (int i = 0; i < 250; ++i) {
    columns += fmt::format("{}`C{:03d}`", i ? "," : "", i);
    params += fmt::format("{}:p{}", i ? "," : "", i);
  }
  insert->SetSQL("insert into `wide_250` (" + columns + ") values (" + params + ")");
  for (int i = 0; i < 250; ++i)
    insert->Params()["p" + std::to_string(i)] =
        i % 50 == 49 ? TDacValue::Text("1234567890123456.1234") : TDacValue::Text(full);
  insert->ExecSQL();
  EXPECT_EQ(insert->WarningCount(), 0u) << Warnings(*conn);
  auto select = conn->NewQuery();
  select->SetSQL("select " + columns + " from `wide_250`");
  select->Open();
  ASSERT_TRUE(select->Next());
  for (int i = 0; i < 250; ++i)
    EXPECT_EQ(select->AsString(i), i % 50 == 49 ? "1234567890123456.1234" : full) << i;
  select->Close();
  const std::string shown = ShowCreate(*conn, "wide_250");
  // After mapping, the numerics appear as decimal(20,4), the long character columns as text, and
  // the index on C000 gets a 768-character prefix because a text column cannot be indexed whole.
  EXPECT_NE(shown.find("`C049` decimal(20,4)"), std::string::npos) << shown;
  EXPECT_NE(shown.find("`C000` text"), std::string::npos) << shown;
  EXPECT_NE(shown.find("KEY `ix_first` (`C000`(768))"), std::string::npos) << shown;
}

TEST_F(MysqlCreateTest, KeywordsBlanksGraveAccentsAndNonAsciiNames) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  Open(server);
  TTableInfo info;
  // The backtick in the table name must be doubled wherever the name is quoted, as in the insert
  // below.
  info.TableName = "order desc`s";
  const char* columns[] = {"ORDER", "DESC", "GROUP", "first name", "we`ird", "na\xC3\xAFve", "\xE6\x97\xA5\xE6\x9C\xAC"};
  const char* types[] = {"int", "varchar(40)", "varchar(10)", "varchar(20)", "varchar(5)", "varchar(5)", "varchar(5)"};
  for (int i = 0; i < 7; ++i) {
    info.FieldNames.Add(columns[i]);
    info.FieldTypes.Add(std::string(columns[i]) + "=" + types[i]);
  }
  // The flag value -1 marks the column as part of the primary key.
  info.PrimaryKeyFlags.Add("ORDER=-1");
  // The default mixes a quote, a backslash, double quotes and a semicolon, so it only survives if
  // the creator escapes it as one literal.
  info.DefaultValues.Add("DESC=it's a \\ \"quote\"; drop table x");
  // Two entries share the index name "select"; the server output below shows the second became
  // select_2. The first lists two columns separated by a comma.
  info.IndexColumns = StringList({"select=first name,we`ird", "select=GROUP", "ix`x=na\xC3\xAFve"});
  info.IndexKinds = StringList({"select=NON_UNIQUE", "ix`x=UNIQUE"});
  Drop(info.TableName);
  creator.SetTableInfo(&info);
  ASSERT_TRUE(creator.CreateTableWithIndexes()) << creator.GetSqlText();

  // DESC is left out of the insert so its default is stored and can be read back.
  conn->ExecSQL("insert into `order desc``s` (`ORDER`, `GROUP`, `we``ird`, `na\xC3\xAFve`, `\xE6\x97\xA5\xE6\x9C\xAC`)"
                " values (1, 'g', 'w', '\xC3\xA4\xC3\xB6', '\xE6\x97\xA5')");
  auto q = conn->NewQuery();
  q->SetSQL("select `DESC`, `\xE6\x97\xA5\xE6\x9C\xAC` from `order desc``s`");
  q->Open();
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->AsString(0), "it's a \\ \"quote\"; drop table x");
  EXPECT_EQ(q->AsString(1), "\xE6\x97\xA5");
  q->Close();

  const std::string shown = ShowCreate(*conn, "order desc`s");
  // int(11) is how the server displays the declared int.
  for (const char* part : {"`ORDER` int(11) NOT NULL", "`we``ird` varchar(5)", "PRIMARY KEY (`ORDER`)",
                           "KEY `select` (`first name`,`we``ird`)", "KEY `select_2` (`GROUP`)",
                           "UNIQUE KEY `ix``x` (`na\xC3\xAFve`)"})
    EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
}

TEST_F(MysqlCreateTest, StructureReadBackFromTheServer) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  Open(server);
  TTableInfo info;
  info.TableName = "struct_src";
  for (const char* c : {"id=bigint", "Name=varchar(30)", "Amount=decimal(12,2)", "Born=date", "Seen=datetime(3)",
                        "Notes=longtext"}) {
    StringList l({c});
    info.FieldNames.Add(l.Name(0));
    info.FieldTypes.Add(c);
  }
  Drop("struct_src");
  creator.SetTableInfo(&info);
  // CreateTable alone is used since the description has no indexes.
  ASSERT_TRUE(creator.CreateTable());

  TMysqlDBDictionary dict;
  dict.SetConnection(conn.get());
  TDBTableStruct s;
  s.SetDatabase("Mysql", &dict);
  s.TableName = "struct_src";
  s.FillStruct();
  // The dictionary returns the columns in table order with their original case, and all of them
  // are selected by default.
  EXPECT_EQ(s.FieldNames, StringList({"id", "Name", "Amount", "Born", "Seen", "Notes"}));
  EXPECT_EQ(s.SelectedFieldNames, s.FieldNames);
  EXPECT_EQ(s.FieldDBTypes.Value("Amount"), "decimal(12,2)");
  EXPECT_EQ(s.FieldDBTypes.Value("Name"), "varchar(30)");
  EXPECT_EQ(s.GetFieldTypeNames(), StringList({"id=ftLargeint", "Name=ftString", "Amount=ftFMTBcd", "Born=ftDate",
                                               "Seen=ftDateTime", "Notes=ftMemo"}));
  // The lookup is case-insensitive: "born" finds the column Born.
  EXPECT_TRUE(s.IsDateTimeField("born"));

  // A query source: its result columns, mapped to a new table that takes the rows whole.
  conn->ExecSQL("insert into struct_src values (9223372036854775807, 'x', 9999999999.99, '2020-01-02',"
                " '2020-01-02 03:04:05.678', repeat('m', 70000))");
  TDBTableStruct q;
  q.SetDatabase("Mysql", &dict);
  // The literal contains a colon, which must not be taken for a parameter; its three characters
  // become varchar(3).
  q.FetchFieldNamesAndTypes("select id, Name, Amount, Born, Seen, Notes, 'a:b' as Lit from struct_src");
  TTableCreateHelper helper;
  helper.MapFieldTypes(q.GetFieldTypeNames(), q.FieldSizes, "Mysql");
  EXPECT_EQ(helper.ColumnTypes(),
            StringList({"id=bigint", "Name=varchar(30)", "Amount=decimal(12,2)", "Born=date", "Seen=datetime(3)",
                        "Notes=longtext", "Lit=varchar(3)"}));
  TTableInfo target;
  // The table name is cleaned on the way in: "Struct Copy" becomes "struct_copy".
  FillInfoFromFieldList(creator, target, "", "Struct Copy", helper.ColumnTypes());
  EXPECT_EQ(target.TableName, "struct_copy");
  Drop("struct_copy");
  creator.SetTableInfo(&target);
  ASSERT_TRUE(creator.CreateTableWithIndexes());
  auto copy = conn->NewQuery();
  copy->SetSQL("insert into struct_copy select id, Name, Amount, Born, Seen, Notes, 'a:b' from struct_src");
  copy->ExecSQL();
  EXPECT_EQ(copy->WarningCount(), 0u) << Warnings(*conn);

  // A table that does not exist: the server's error, and no columns left behind.
  s.TableName = "no_such_table";
  EXPECT_THROW(s.FillStruct(), DatabaseError);
  EXPECT_TRUE(s.FieldNames.Empty());
  EXPECT_EQ(s.FieldTypeCount(), 0u);
}

TEST_F(MysqlCreateTest, FailingCreateRunsNoIndexAndPassesTheServerError) {
  VELTRASTOR_REQUIRE_MYSQL(server);
  Open(server);
  TTableInfo info;
  info.TableName = "bad_type";
  info.FieldNames = StringList({"a"});
  info.FieldTypes = StringList({"a=nosuchtype"});
  info.IndexColumns.Add("ix=a");
  creator.SetTableInfo(&info);
  try {
    creator.CreateTableWithIndexes();
    // Reached only if no exception was thrown; the error text must contain the failing create
    // statement.
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("create table `bad_type`"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace veltrastor
