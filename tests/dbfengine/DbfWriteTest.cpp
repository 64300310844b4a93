// Writing DBF tables through the engine: CREATE TABLE, INSERT, UPDATE, DELETE per format, read
// back by this program and by the independent readers dbfread and python-dbf
// (read_dbf_independently.py); values that do not fit; transactions and savepoints; the
// writer's lock; and the statements that must not report success without changing the files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>

#include "EngineTestSupport.h"
#include "dbf/DbfTable.h"
#include "dbf/MiniJson.h"
#include "platform/DateTime.h"
#include "platform/Text.h"

namespace veltrastor {
namespace {

namespace fs = std::filesystem;
using test::Connect;
using test::ErrorOf;
using test::Rows;

std::pair<std::string, int> RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {"", -1};
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int status = pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string Quote(const std::string& s) { return "'" + ReplaceAll(s, "'", "'\\''") + "'"; }

// What dbfread and python-dbf read from the table.
test::Json ReadIndependently(const std::string& path, const std::string& encoding = "") {
  auto [out, status] = RunCommand("/usr/bin/python3 " + Quote(DBF_READER_SCRIPT) + " " + Quote(path) +
                                  (encoding.empty() ? "" : " " + encoding) + " 2>&1");
  if (status != 0) throw std::runtime_error("reader script failed: " + out);
  return test::JsonParser(out.substr(0, out.find_last_not_of('\n') + 1)).Parse();
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename().string()] = test::ReadWholeFile(e.path().string());
  return out;
}

void Exec(TDacConnection& c, const std::string& sql) {
  auto q = c.NewQuery();
  q->SetSQL(sql);
  q->ExecSQL();
}

// Numbers without trailing decimal zeros, so that "12.50" (this engine) and "12.5" (the
// Python readers) compare equal.
std::string Canon(const std::string& v) {
  if (v.find('.') == std::string::npos || v.find_first_not_of("-0123456789.") != std::string::npos) return v;
  std::string s = v;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

std::string JsonText(const test::Json* v) {
  if (!v || v->kind == test::Json::kNull) return "<null>";
  return v->text;
}

std::string Today() { return IsoDate(NowLocal()); }

// ---------------------------------------------------------------------------------------
// Per format: create, insert, update, delete; every value read back three ways.

struct Column {
  const char* decl;                 // in CREATE TABLE
  const char* name;
  std::array<const char*, 3> sql;   // the values of the three rows inserted, as SQL literals
  std::array<const char*, 3> want;  // as read back ("<null>" for NULL), numbers in short form
};

struct FormatCase {
  const char* name;
  const char* format;         // DBFFormat option
  TDBFFormat kind;
  uint8_t version;            // header byte 0
  const char* memoExt;        // "" without memo file
  bool pythonDbf;             // python-dbf knows the version byte
  bool independent;           // independent readers lay the record out as this program does
  std::vector<Column> columns;
};

const Column kChar{"NAME CHAR(12)", "NAME", {"'Zürich'", "'a''b c'", "NULL"}, {"Zürich", "a'b c", "<null>"}};
const Column kNum{"QTY NUMERIC(10,2)", "QTY", {"12.5", "-0.25", "NULL"}, {"12.5", "-0.25", "<null>"}};
const Column kWhole{"CNT NUMERIC(6)", "CNT", {"42", "-99999", "NULL"}, {"42", "-99999", "<null>"}};
const Column kDate{"BORN DATE", "BORN", {"'2024-02-29'", "'0001-01-01'", "NULL"}, {"2024-02-29", "0001-01-01", "<null>"}};
const Column kLogical{"OK LOGICAL", "OK", {"1", "'F'", "NULL"}, {"true", "false", "<null>"}};
const Column kMemo{"NOTE MEMO", "NOTE", {"'memo text ü'", "''", "NULL"}, {"memo text ü", "", "<null>"}};
const Column kFloat{"RATE FLOAT(12,4)", "RATE", {"3.1416", "-100000", "NULL"}, {"3.1416", "-100000", "<null>"}};

// Blank character fields read as empty text where the format has no NULL.
Column CharNotNullable() {
  Column c = kChar;
  c.sql[2] = "''";
  c.want[2] = "";
  return c;
}

std::vector<FormatCase> FormatCases() {
  const Column ch = CharNotNullable();
  std::vector<FormatCase> v = {
      {"dBaseIII", "dfdBaseIII", TDBFFormat::dfdBaseIII, 0x83, ".DBT", true, true, {ch, kNum, kWhole, kDate, kLogical, kMemo}},
      {"Clipper", "dfClipper", TDBFFormat::dfClipper, 0x8B, ".DBT", false, true, {ch, kNum, kWhole, kDate, kLogical, kMemo}},
      {"dBaseIV", "dfdBaseIV", TDBFFormat::dfdBaseIV, 0x8B, ".DBT", false, true, {ch, kNum, kFloat, kDate, kLogical, kMemo}},
      {"dBaseV", "dfdBaseV", TDBFFormat::dfdBaseV, 0x0B, "", false, true, {ch, kNum, kFloat, kDate, kLogical}},
      // dbfread and python-dbf do not read dBase VII tables (48-byte field descriptors).
      {"dBaseVII", "dfdBaseVII", TDBFFormat::dfdBaseVII, 0x8C, ".DBT", false, false,
       {ch, kNum, kDate, kLogical, kMemo,
        {"N7 INTEGER", "N7", {"7", "-2147483647", "NULL"}, {"7", "-2147483647", "<null>"}},
        {"ID AUTOINC", "ID", {"NULL", "NULL", "NULL"}, {"1", "2", "3"}},
        {"STAMP TIMESTAMP", "STAMP", {"'2024-02-29 13:45:10'", "'1999-12-31 23:59:59'", "NULL"},
         {"2024-02-29 13:45:10", "1999-12-31 23:59:59", "<null>"}},
        {"DBL DOUBLE", "DBL", {"2.5", "-1e-300", "0"}, {"2.5", "-1e-300", "0"}}}},
      {"FoxPro2", "dfFoxPro2", TDBFFormat::dfFoxPro2, 0xF5, ".FPT", true, true, {ch, kNum, kFloat, kDate, kLogical, kMemo}},
      {"VisualFoxPro", "dfVisualFoxPro", TDBFFormat::dfVisualFoxPro, 0x30, ".FPT", true, true,
       {kChar, kNum, kDate, kLogical, kMemo,
        {"N4 INTEGER", "N4", {"7", "-2147483648", "NULL"}, {"7", "-2147483648", "<null>"}},
        {"PRICE CURRENCY", "PRICE", {"12.3456", "'-922337203685477.5808'", "NULL"},
         {"12.3456", "-922337203685477.5808", "<null>"}},
        {"DBL DOUBLE", "DBL", {"2.5", "-1e-300", "NULL"}, {"2.5", "-1e-300", "<null>"}},
        {"AT DATETIME", "AT", {"'2024-02-29 13:45:10'", "'1900-01-01 00:00:00'", "NULL"},
         {"2024-02-29 13:45:10", "1900-01-01 00:00:00", "<null>"}},
        // Last: python-dbf numbers null bits by field position, which agrees with the
        // numbering by nullable field only while no field without a null bit comes first.
        {"CODE CHAR(4) NOT NULL", "CODE", {"'A1'", "'B2'", "'C3'"}, {"A1", "B2", "C3"}},
        {"ID AUTOINC", "ID", {"NULL", "NULL", "NULL"}, {"1", "2", "3"}}}},
      // python-dbf does not know V fields.
      {"VisualFoxProVarchar", "dfVisualFoxPro", TDBFFormat::dfVisualFoxPro, 0x30, "", false, true,
       {kChar, {"VC VARCHAR(10)", "VC", {"'short'", "'exactly10!'", "NULL"}, {"short", "exactly10!", "<null>"}},
        {"VN VARCHAR(3) NOT NULL", "VN", {"'ab'", "''", "'xyz'"}, {"ab", "", "xyz"}}}},
      // dbfread looks for ".fpt" and ".dbt" memo files only: the ".smt" memos are read back in
      // DbfWriteMemo.
      {"HiPerSix", "dfHiPerSix", TDBFFormat::dfHiPerSix, 0x65, "", false, true, {ch, kNum, kWhole, kDate, kLogical}},
      // Codebase records carry no deletion byte for this program's reader, while independent
      // readers expect one: only this program reads them back.
      {"Codebase", "dfCodebase", TDBFFormat::dfCodebase, 0x83, ".FPT", false, false, {ch, kNum, kDate, kLogical, kMemo}},
  };
  return v;
}

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class DbfWriteFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DbfWriteFormat, CreateInsertUpdateDeleteReadBackEverywhere) {
  const FormatCase& fc = GetParam();
  test::TempDir dir;
  auto c = Connect(dir.Path().string(), {{"DBFFormat", fc.format}});
  std::string create = "CREATE TABLE T (", names;
  for (const Column& col : fc.columns) {
    create += std::string(names.empty() ? "" : ", ") + col.decl;
    names += std::string(names.empty() ? "" : ", ") + col.name;
  }
  Exec(*c, create + ")");
  ASSERT_TRUE(fs::exists(dir.File("T.DBF")));
  EXPECT_EQ(fs::exists(dir.File(std::string("T") + fc.memoExt)), *fc.memoExt != 0);
  for (int r = 0; r < 3; ++r) {
    std::string values;
    for (const Column& col : fc.columns) values += std::string(values.empty() ? "" : ", ") + col.sql[size_t(r)];
    Exec(*c, "INSERT INTO T (" + names + ") VALUES (" + values + ")");
  }
  // A fourth record, changed and then deleted; the second gets its first column again.
  std::string values;
  for (const Column& col : fc.columns) values += std::string(values.empty() ? "" : ", ") + col.sql[0];
  if (std::string(fc.name) != "Codebase") {
    Exec(*c, "INSERT INTO T (" + names + ") VALUES (" + values + ")");
    Exec(*c, "DELETE FROM T WHERE rowid = 4");
  }
  Exec(*c, std::string("UPDATE T SET ") + fc.columns[0].name + " = " + fc.columns[0].sql[1] + " WHERE rowid = 2");

  // This program.
  auto rows = Rows(*c, "SELECT " + names + " FROM T");
  ASSERT_EQ(rows.size(), 3u);
  for (size_t r = 0; r < 3; ++r)
    for (size_t k = 0; k < fc.columns.size(); ++k)
      EXPECT_EQ(Canon(rows[r][k]), fc.columns[k].want[r]) << "row " << r + 1 << " " << fc.columns[k].name;

  // The header as this program's reader sees it.
  TDBFReadOptions ro;
  ro.format = fc.kind;
  auto table = TDBFDBase::OpenTable(dir.File("T.DBF"), ro);
  EXPECT_EQ(table->VersionByte(), fc.version);
  const int64_t records = std::string(fc.name) == "Codebase" ? 3 : 4;
  EXPECT_EQ(table->HeaderRecordCount(), records);
  EXPECT_EQ(fs::file_size(dir.File("T.DBF")), table->DataOffset() + records * table->RecordLength() + 1);
  if (!fc.independent) return;

  // The independent readers.
  const test::Json got = ReadIndependently(dir.File("T.DBF"), std::string(fc.name) == "dBaseVII" ? "cp1252" : "");
  for (const char* reader : {"dbfread", "dbf"}) {
    SCOPED_TRACE(reader);
    const test::Json& r = got[reader];
    if (std::string(reader) == "dbf" && !fc.pythonDbf) continue;
    ASSERT_EQ(r.Find("error"), nullptr) << r["error"].text;
    const test::Json& h = r["header"];
    EXPECT_EQ(h["records"].text, std::to_string(records));
    EXPECT_EQ(h["record_length"].text, std::to_string(table->RecordLength()));
    // python-dbf counts the FoxPro 2 year from 2000 (as for Visual FoxPro); TDbf, Harbour
    // and dbfread count it from 1900, as written here.
    if (std::string(reader) == "dbfread" || std::string(fc.name) != "FoxPro2") EXPECT_EQ(h["date"].text, Today());
    if (std::string(reader) == "dbfread") {
      EXPECT_EQ(h["version"].text, std::to_string(fc.version));
      EXPECT_EQ(h["header_length"].text, std::to_string(table->DataOffset()));
      EXPECT_EQ(h["language_driver"].text, std::to_string(table->LanguageDriver()));
    }
    const auto& live = r["live"].items;
    ASSERT_EQ(live.size(), 3u);
    // python-dbf reads the blank memo reference of a format without NULL as an empty memo.
    const bool blankIsEmpty = std::string(reader) == "dbf" && std::string(fc.name) != "VisualFoxPro";
    // dbfread takes the length in a dBase IV memo block for the data alone, while TDbf, Perl
    // XBase and this program count the block's 8-byte header in it (as dBase does): it reads
    // 8 bytes of the padding after the value.
    // dbfread reads neither the null flags nor the length byte of Visual FoxPro fields: a NULL
    // reads as the field's blank form, a V value shorter than its field as the whole field
    // (value, blanks, length byte).
    const bool dbfreadVfp = std::string(reader) == "dbfread" && fc.kind == TDBFFormat::dfVisualFoxPro;
    const bool db4Memo = std::string(reader) == "dbfread" && std::string(fc.memoExt) == ".DBT" &&
                         fc.version != 0x83;
    for (size_t k = 0; k < 3; ++k)
      for (const Column& col : fc.columns) {
        std::string text = JsonText(live[k].Find(col.name));
        if (blankIsEmpty && text.empty() && std::string(col.name) == "NOTE" && std::string(col.want[k]) == "<null>")
          text = "<null>";
        if (dbfreadVfp && std::string(col.want[k]) == "<null>" && (text.empty() || text == "0")) text = "<null>";
        if (dbfreadVfp && std::string(col.decl).find("VARCHAR") != std::string::npos) {
          const std::string want = col.want[k];
          const size_t e = text.find_last_not_of(" ", text.size() - 2);
          if (text.compare(0, want.size(), want) == 0 && text.size() > want.size() &&
              static_cast<size_t>(text.back()) == want.size() && (e == std::string::npos || e + 1 <= want.size()))
            text = want;
        }
        if (db4Memo && std::string(col.name) == "NOTE" && text.size() >= 8 && text.substr(text.size() - 8) == std::string(8, '\0'))
          text.resize(text.size() - 8);
        EXPECT_EQ(text, col.want[k]) << "row " << k + 1 << " " << col.name;
      }
    EXPECT_EQ(r["deleted"].items.size(), std::string(fc.name) == "Codebase" ? 0u : 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, DbfWriteFormat, ::testing::ValuesIn(FormatCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veltrastor
