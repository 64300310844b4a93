// Every fixture table (written by independent tools) queried through the engine and through
// veltrastor-sql must give the live records of its <table>.expected.json, in file order.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/wait.h>

#include "EngineTestSupport.h"
#include "dbf/MiniJson.h"
#include "platform/Text.h"

namespace veltrastor {
namespace {

// One parametrized case. An empty `codePage` means no CodePage option is passed, because both
// tests only look at its first character.
struct FixtureCase {
  const char* table;            // relative to tests/fixtures/dbf, without extension
  const char* codePage = "";    // forced CodePage option
};

// Each entry runs both tests of EngineFixture. Its path gives the test name at instantiation and
// the table name through Stem.
const FixtureCase kFixtures[] = {
    {"python-dbf/db3_cp437_memo"},     {"python-dbf/clp_cp850_longchar"}, {"python-dbf/fp2_cp852_memo"},
    {"python-dbf/vfp_cp1252_types"},   {"python-dbf/db3_cp866_memo"},     {"python-dbf/fp2_cp1251"},
    {"python-dbf/db3_cp1250_nomemo"},  {"python-dbf/db3_empty_memo"},     {"python-dbf/vfp_empty"},
    {"python-dbf/db3_many_fields"},    {"python-dbf/fp2_names_maxlen"},   {"perl-xbase/px_db3_cp850"},
    {"perl-xbase/px_db4_cp1252"},      {"perl-xbase/px_fox_cp1250_idx"},  {"tdbf/db4_cp852_mdx"},
    {"tdbf/db7_cp1251_mdx"},           {"tdbf/fox25_cp437_memo"},         {"tdbf/vfp30_varchar_autoinc"},
    {"tdbf/db3_tdbf_ndx"},             {"gdal/gdal_ldid201_cp1251"},      {"gdal/gdal_cpg_cp1251"},
    {"gdal/gdal_cpg_utf8"},            {"gdal/gdal_ldid87_latin1"},       {"shapelib/shp_ldid3_nulls"},
    {"dbffile/dbffile_vfp_nomemo"},
    // The code page is stated nowhere in this file: only a forced code page reads it.
    {"dbffile/dbffile_db3_cp1251_noldid", "dpCyrillicANSI"},
};

// Drops the writer's folder up to the first '/': "python-dbf/db3_cp437_memo" gives
// "db3_cp437_memo". Without a '/', find gives npos, and npos + 1 wraps to 0, so the whole text is
// kept.
std::string Stem(const char* rel) {
  std::string s = rel;
  return s.substr(s.find('/') + 1);
}

// `live` points into `json`'s records, so those pointers are only usable while this object's
// `json` holds them.
struct Expected {
  test::Json json;
  std::vector<const test::Json*> live;  // records not deleted, in file order
  bool blankCharIsNull = false;         // TDbf reports an all-blank C field as null
};

// Reads <table>.expected.json beside the fixture and keeps the records whose "deleted" is false,
// in file order. The TDbf rule is on when the "reader" text contains "TDbf".
Expected LoadExpected(const char* rel) {
  Expected e;
  e.json = test::JsonParser(test::ReadWholeFile(test::FixturePath(std::string("dbf/") + rel) + ".expected.json")).Parse();
  for (const auto& r : e.json["records"].items)
    if (!r["deleted"].boolean) e.live.push_back(&r);
  e.blankCharIsNull = e.json["reader"].text.find("TDbf") != std::string::npos;
  return e;
}

// "" when `got` (nullptr for NULL) is the expected value, else a description.
std::string Compare(const std::string& field, const std::optional<std::string>& got, const test::Json& want,
                    bool isDouble, bool blankCharIsNull) {
  // Builds the failure text. It shows NULL, a boolean word or the quoted expected text, depending
  // on the JSON kind.
  auto show = [&] {
    return field + ": got " + (got ? "'" + *got + "'" : std::string("NULL")) + ", want " +
           (want.kind == test::Json::kNull ? "null" : want.kind == test::Json::kBool ? (want.boolean ? "true" : "false") : "'" + want.text + "'");
  };
  // An expected null accepts NULL. When the expected file was written by TDbf, it also accepts an
  // empty string, which is what the engine gives for an all-blank C field.
  if (want.kind == test::Json::kNull) return !got || (blankCharIsNull && got->empty()) ? "" : show();
  if (!got) return show();
  // Booleans arrive as the text "true" or "false" from both the engine and the tool.
  if (want.kind == test::Json::kBool) return *got == (want.boolean ? "true" : "false") ? "" : show();
  std::string w = want.text;
  // Only date-time shapes are rewritten: "2024-01-31T13:14:15" becomes "2024-01-31 13:14:15".
  if (w.size() > 10 && w[10] == 'T' && w[4] == '-') w[10] = ' ';  // date-times: ours have a blank
  if (w == *got) return "";
  // Numbers that differ only in spelling pass. For example, "1.50" and "1.5" both parse to 1.5.
  if (isDouble && std::strtod(w.c_str(), nullptr) == std::strtod(got->c_str(), nullptr)) return "";
  return show();
}

// Each test gets its own TempDir that holds only this case's table, copied under its stem.
class EngineFixture : public ::testing::TestWithParam<FixtureCase> {
 protected:
  void SetUp() override {
    test::CopyTable(GetParam().table, dir_.Path(), Stem(GetParam().table));
  }
  std::vector<std::pair<std::string, std::string>> Options() const {
    // IgnoreDataErrors is always set. CodePage is added only for cases that force one.
    std::vector<std::pair<std::string, std::string>> o = {{"IgnoreDataErrors", "True"}};
    if (*GetParam().codePage) o.emplace_back("CodePage", GetParam().codePage);
    return o;
  }
  test::TempDir dir_;
};

// Walks the result rows in step with the live records. Row r is compared with live record r.
TEST_P(EngineFixture, SelectAllGivesTheLiveRecordsOfItsExpectedFile) {
  Expected e = LoadExpected(GetParam().table);
  auto c = test::Connect(dir_.Path().string(), Options());
  auto q = c->NewQuery();
  q->SetSQL("SELECT * FROM " + Stem(GetParam().table));
  q->Open();
  size_t r = 0;
  while (q->Next()) {
    ASSERT_LT(r, e.live.size()) << "more rows than live records";
    SCOPED_TRACE("record " + (*e.live[r])["recno"].text);
    for (const auto& [name, want] : (*e.live[r])["values"].members) {
      int i = q->FieldIndex(name);
      // Only the hidden null-flags field may be absent from the result.
      if (i < 0) {
        EXPECT_EQ(name.rfind("_NULLFLAGS", 0) == 0 || name == "_NullFlags", true) << "no column " << name;
        continue;
      }
      auto* rs = dynamic_cast<TDBFDirectRecordSet*>(q.get());
      std::string got(q->AsStringView(i));
      // Blobs are turned into lowercase hex, as Rows does, so byte 0xAB becomes "ab".
      if (rs->ValueType(i) == 4 /* SQLITE_BLOB */) {
        static const char* d = "0123456789abcdef";
        std::string h;
        for (unsigned char ch : got) h += {d[ch >> 4], d[ch & 15]};
        got = h;
      }
      // Float columns are compared numerically. NULL is passed as nullopt.
      EXPECT_EQ(Compare(name, q->IsNull(i) ? std::nullopt : std::optional<std::string>(got), want,
                        q->Field(i).DataType == TDacDataType::Float, e.blankCharIsNull),
                "");
    }
    ++r;
  }
  // Together with the check inside the loop, this requires exactly as many rows as live records.
  EXPECT_EQ(r, e.live.size());
  // count(*) agrees and the table is listed under its upper-cased name
  EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM " + Stem(GetParam().table)), std::to_string(e.live.size()));
  // The folder holds this one table, so the first metadata row must be that table.
  auto tables = c->OpenMetadata(TDacMetaKind::Tables, {});
  ASSERT_TRUE(tables->Next());
  EXPECT_EQ(tables->AsString("TABLE_NAME"), UpperCase(Stem(GetParam().table)));
}

#ifdef VELTRASTOR_SQL_TOOL
using test::RunCommand;
using test::ShellQuote;

// Runs the SQL tool with its error output discarded. Each line of its standard output is parsed as
// one JSON object per live record.
TEST_P(EngineFixture, VeltrastorSqlPrintsTheLiveRecordsAsJsonLines) {
  Expected e = LoadExpected(GetParam().table);
  std::string cmd = ShellQuote(VELTRASTOR_SQL_TOOL) + " ";
  if (*GetParam().codePage) cmd += "--option CodePage=" + std::string(GetParam().codePage) + " ";
  cmd += ShellQuote(dir_.Path().string()) + " 'SELECT * FROM " + Stem(GetParam().table) + "' 2>/dev/null";
  auto [out, status] = RunCommand(cmd);
  ASSERT_EQ(status, 0) << cmd;
  size_t r = 0, pos = 0;
  while (pos < out.size()) {
    size_t eol = out.find('\n', pos);
    // Every line, the last one included, must end in '\n'.
    ASSERT_NE(eol, std::string::npos) << "last line without a line end";
    test::Json row = test::JsonParser(out.substr(pos, eol - pos)).Parse();
    pos = eol + 1;
    ASSERT_LT(r, e.live.size());
    SCOPED_TRACE("record " + (*e.live[r])["recno"].text);
    for (const auto& [name, want] : (*e.live[r])["values"].members) {
      const test::Json* got = row.Find(name);
      if (!got) continue;  // the hidden null-flags field
      // JSON booleans become text. JSON numbers are compared numerically, as Float columns are in
      // the engine test.
      std::string text = got->kind == test::Json::kBool ? (got->boolean ? "true" : "false") : got->text;
      EXPECT_EQ(Compare(name, got->kind == test::Json::kNull ? std::nullopt : std::optional<std::string>(text), want,
                        got->kind == test::Json::kNumber, e.blankCharIsNull),
                "");
    }
    ++r;
  }
  EXPECT_EQ(r, e.live.size());
}
#endif

// The test name replaces every non-alphanumeric character with '_': "python-dbf/db3_cp437_memo"
// becomes "python_dbf_db3_cp437_memo".
INSTANTIATE_TEST_SUITE_P(AllWriters, EngineFixture, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                           std::string name = info.param.table;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace veltrastor
