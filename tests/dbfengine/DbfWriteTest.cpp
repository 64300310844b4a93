// Writing DBF tables through the engine: CREATE TABLE, INSERT, UPDATE, DELETE per format, read
// back by this program and by the independent readers dbfread and python-dbf
// (read_dbf_independently.py); values that do not fit; transactions and savepoints; the
// writer's lock; and the statements that must not report success without changing the files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "EngineTestSupport.h"
#include "dbf/DbfCreate.h"
#include "dbf/DbfTable.h"
#include "dbf/index/DbfIndexFile.h"
#include "dbf/MiniJson.h"
#include "platform/DateTime.h"
#include "platform/Text.h"

namespace veltrastor {
namespace {

namespace fs = std::filesystem;
using test::Connect;
using test::ErrorOf;
using test::Rows;

using test::RunCommand;
const auto& Quote = test::ShellQuote;

// What dbfread and python-dbf read from the table.
test::Json ReadIndependently(const std::string& path, const std::string& encoding = "") {
  auto [out, status] = RunCommand("/usr/bin/python3 " + Quote(DBF_READER_SCRIPT) + " " + Quote(path) +
                                  (encoding.empty() ? "" : " " + encoding) + " 2>&1");
  if (status != 0) throw std::runtime_error("reader script failed: " + out);
  return test::JsonParser(out.substr(0, out.find_last_not_of('\n') + 1)).Parse();
}

using test::Exec;
using test::FolderBytes;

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
    if (std::string(reader) == "dbfread" || std::string(fc.name) != "FoxPro2") {
      EXPECT_EQ(h["date"].text, Today());
    }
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

// ---------------------------------------------------------------------------------------
// Memo values of many sizes, around the block sizes of every memo layout.

struct MemoCase {
  const char* name;
  const char* format;
  TDBFFormat kind;
  const char* ext;
  bool dbfread;  // dbfread reads this memo file
};

void PrintTo(const MemoCase& c, std::ostream* os) { *os << c.name; }

class DbfWriteMemo : public ::testing::TestWithParam<MemoCase> {};

// A text of n characters, not periodic in any block size.
std::string MemoText(size_t n) {
  std::string s;
  s.reserve(n);
  for (size_t i = 0; s.size() < n; ++i) s += static_cast<char>('a' + (i * 7 + i / 26) % 26);
  return s;
}

TEST_P(DbfWriteMemo, ValuesOfManySizesReadBackWhole) {
  const MemoCase& mc = GetParam();
  const std::vector<size_t> sizes = {0, 1, 7, 55, 56, 57, 63, 64, 65, 503, 504, 505, 510, 511, 512, 513, 1000, 1024, 70000};
  test::TempDir dir;
  auto c = Connect(dir.Path().string(), {{"DBFFormat", mc.format}});
  Exec(*c, "CREATE TABLE M (N NUMERIC(6), NOTE MEMO)");
  for (size_t n : sizes)
    Exec(*c, "INSERT INTO M VALUES (" + std::to_string(n) + ", '" + MemoText(n) + "')");
  // A changed value goes to the end of the memo file; the old one stays where it was.
  Exec(*c, "UPDATE M SET NOTE = '" + MemoText(600) + "' WHERE N = 1");
  auto rows = Rows(*c, "SELECT N, NOTE FROM M");
  ASSERT_EQ(rows.size(), sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const size_t n = rows[i][0] == "1" ? 600 : sizes[i];
    EXPECT_EQ(rows[i][1], MemoText(n)) << "size " << sizes[i];
  }
  EXPECT_TRUE(fs::exists(dir.File(std::string("M") + mc.ext)));
  if (!mc.dbfread) return;
  const test::Json got = ReadIndependently(dir.File("M.DBF"));
  const test::Json& r = got["dbfread"];
  ASSERT_EQ(r.Find("error"), nullptr) << r["error"].text;
  const auto& live = r["live"].items;
  ASSERT_EQ(live.size(), sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string text = JsonText(live[i].Find("NOTE"));
    const size_t n = live[i]["N"].text == "1" ? 600 : sizes[i];
    // dbfread reads 8 bytes past the end of a dBase IV value (see above): the value is what
    // comes first.
    if (mc.kind == TDBFFormat::dfdBaseIV && text.size() > n) text.resize(n);
    EXPECT_EQ(text, MemoText(n)) << "size " << sizes[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    AllMemoKinds, DbfWriteMemo,
    ::testing::Values(MemoCase{"dBaseIII", "dfdBaseIII", TDBFFormat::dfdBaseIII, ".DBT", true},
                      MemoCase{"Clipper", "dfClipper", TDBFFormat::dfClipper, ".DBT", false},
                      MemoCase{"dBaseIV", "dfdBaseIV", TDBFFormat::dfdBaseIV, ".DBT", true},
                      MemoCase{"FoxPro2", "dfFoxPro2", TDBFFormat::dfFoxPro2, ".FPT", true},
                      MemoCase{"VisualFoxPro", "dfVisualFoxPro", TDBFFormat::dfVisualFoxPro, ".FPT", true},
                      MemoCase{"HiPerSix", "dfHiPerSix", TDBFFormat::dfHiPerSix, ".SMT", false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------
// Values that do not fit are refused, naming table, record and field; nothing is written.

TEST(DbfWrite, ValuesThatDoNotFitAreRefusedAndNothingIsWritten) {
  struct Case {
    const char* format;
    const char* sql;
    const char* message;  // part of the error
  };
  const Case cases[] = {
      {"dfdBaseIII", "INSERT INTO T (NAME) VALUES ('eleven char')", "Table T, record 2, field NAME: a text of 11 bytes does not fit the field's 10"},
      {"dfdBaseIII", "INSERT INTO T (NAME) VALUES ('€uro')", "field NAME: the character U+20AC '€' has no place in the table's code page 437"},
      {"dfdBaseIII", "INSERT INTO T (NAME, QTY) VALUES ('x', 12.345)", "field QTY: the number has more decimals than the field's 2"},
      {"dfdBaseIII", "INSERT INTO T (NAME, QTY) VALUES ('x', 123456.5)", "field QTY: the number needs 9 characters, the field N(8,2) has 8"},
      {"dfdBaseIII", "INSERT INTO T (NAME, QTY) VALUES ('x', '12,5')", "field QTY: \"12,5\" is not a number"},
      {"dfdBaseIII", "INSERT INTO T (NAME, QTY) VALUES ('x', 1e300)", "field QTY: the number needs"},
      {"dfdBaseIII", "INSERT INTO T (NAME, BORN) VALUES ('x', '2023-02-29')", "field BORN: \"2023-02-29\" is not a date"},
      {"dfdBaseIII", "INSERT INTO T (NAME, BORN) VALUES ('x', '0000-01-01')", "field BORN: \"0000-01-01\" is not a date"},
      {"dfdBaseIII", "INSERT INTO T (NAME, BORN) VALUES ('x', '2024-01-31 10:00:00')", "field BORN: the field holds dates without a time of day"},
      {"dfdBaseIII", "INSERT INTO T (NAME, OK) VALUES ('x', 'maybe')", "field OK: \"MAYBE\" is not a logical value"},
      {"dfdBaseIII", "INSERT INTO T (QTY) VALUES (1)", "Table T, record 2, field NAME: the field does not accept NULL"},
      {"dfdBaseIII", "UPDATE T SET NAME = 'much too long' WHERE rowid = 1", "Table T, record 1, field NAME: a text of 13 bytes"},
      {"dfdBaseIII", "INSERT INTO T (rowid, NAME) VALUES (7, 'x')", "the rowid is the record number; it cannot be given"},
      {"dfdBaseIII", "UPDATE T SET rowid = 5", "the rowid is the record number; it cannot be changed"},
      {"dfdBaseIII", "INSERT INTO T (NAME, NOTE) VALUES ('x', 'a' || char(26) || 'b')", "field NOTE: a dBase III memo value cannot hold the byte 0x1A"},
      {"dfVisualFoxPro", "INSERT INTO T (NAME, CODE) VALUES ('x', NULL)", "Table T, record 2, field CODE: the field does not accept NULL"},
      {"dfVisualFoxPro", "INSERT INTO T (NAME, CODE, N4) VALUES ('x', 'c', 2147483648)", "field N4: 2147483648 is out of the field's range -2147483648 to 2147483647"},
      {"dfVisualFoxPro", "INSERT INTO T (NAME, CODE, N4) VALUES ('x', 'c', 1.5)", "field N4: the field holds whole numbers only"},
      {"dfVisualFoxPro", "INSERT INTO T (NAME, CODE, PRICE) VALUES ('x', 'c', '1.23456')", "field PRICE: a currency amount has at most 4 decimals"},
      {"dfVisualFoxPro", "INSERT INTO T (NAME, CODE, ID) VALUES ('x', 'c', 5)", "field ID: an autoincrement field takes no value"},
      {"dfVisualFoxPro", "UPDATE T SET ID = 9", "Table T, record 1, field ID: an autoincrement field takes no value"},
      {"dfVisualFoxPro", "INSERT INTO T (NAME, CODE, AT) VALUES ('x', 'c', '2024-13-01 00:00:00')", "field AT: \"2024-13-01 00:00:00\" is not a date"},
      {"dfVisualFoxPro", "INSERT INTO T (NAME, CODE, DBL) VALUES ('x', 'c', 'abc')", "field DBL: a text is not a number"},
      {"dfdBaseVII", "INSERT INTO T (NAME, N7) VALUES ('x', -2147483648)", "field N7: -2147483648 is out of the field's range -2147483647 to 2147483647"},
      // The second row does not fit: the first is not kept either.
      {"dfdBaseIII", "INSERT INTO T (NAME) VALUES ('fits'), ('does not fit')", "Table T, record 3, field NAME"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.sql);
    test::TempDir dir;
    auto c = Connect(dir.Path().string(), {{"DBFFormat", k.format}, {"CodePage", "dpUnitedStatesOEM"}});
    if (std::string(k.format) == "dfVisualFoxPro") {
      Exec(*c, "CREATE TABLE T (NAME CHAR(10), CODE CHAR(2) NOT NULL, N4 INTEGER, PRICE CURRENCY, ID AUTOINC, "
               "AT DATETIME, DBL DOUBLE)");
      Exec(*c, "INSERT INTO T (NAME, CODE) VALUES ('first', 'f')");
    } else if (std::string(k.format) == "dfdBaseVII") {
      Exec(*c, "CREATE TABLE T (NAME CHAR(10), N7 INTEGER)");
      Exec(*c, "INSERT INTO T (NAME) VALUES ('first')");
    } else {
      Exec(*c, "CREATE TABLE T (NAME CHAR(10), QTY NUMERIC(8,2), BORN DATE, OK LOGICAL, NOTE MEMO)");
      Exec(*c, "INSERT INTO T (NAME, NOTE) VALUES ('first', 'memo')");
    }
    const auto before = FolderBytes(dir.Path());
    const std::string error = ErrorOf(*c, k.sql);
    EXPECT_NE(error.find(k.message), std::string::npos) << error;
    EXPECT_EQ(FolderBytes(dir.Path()), before);
    EXPECT_EQ(Rows(*c, "SELECT count(*) FROM T")[0][0], "1");
  }
}

// ---------------------------------------------------------------------------------------
// Transactions: ROLLBACK and ROLLBACK TO return the files to their bytes.

TEST(DbfWrite, RollbackReturnsTheFilesToTheirBytes) {
  for (const char* format : {"dfdBaseIII", "dfVisualFoxPro", "dfHiPerSix"}) {
    SCOPED_TRACE(format);
    test::TempDir dir;
    auto c = Connect(dir.Path().string(), {{"DBFFormat", format}});
    Exec(*c, "CREATE TABLE T (NAME CHAR(10), QTY NUMERIC(6), NOTE MEMO)");
    Exec(*c, "INSERT INTO T VALUES ('a', 1, 'memo a'), ('b', 2, 'memo b')");
    const auto before = FolderBytes(dir.Path());
    Exec(*c, "BEGIN");
    Exec(*c, "INSERT INTO T VALUES ('c', 3, 'memo c')");
    Exec(*c, "UPDATE T SET QTY = QTY + 10, NOTE = 'changed'");
    Exec(*c, "DELETE FROM T WHERE NAME = 'a'");
    EXPECT_EQ(Rows(*c, "SELECT NAME, QTY, NOTE FROM T"),
              (std::vector<std::vector<std::string>>{{"b", "12", "changed"}, {"c", "13", "changed"}}));
    Exec(*c, "ROLLBACK");
    EXPECT_EQ(FolderBytes(dir.Path()), before);
    EXPECT_EQ(Rows(*c, "SELECT NAME, QTY, NOTE FROM T"),
              (std::vector<std::vector<std::string>>{{"a", "1", "memo a"}, {"b", "2", "memo b"}}));

    // A savepoint keeps what came before it.
    Exec(*c, "BEGIN");
    Exec(*c, "INSERT INTO T VALUES ('c', 3, 'memo c')");
    Exec(*c, "SAVEPOINT s");
    Exec(*c, "INSERT INTO T VALUES ('d', 4, 'memo d')");
    Exec(*c, "UPDATE T SET NAME = 'x' WHERE NAME = 'c'");
    Exec(*c, "DELETE FROM T WHERE NAME = 'b'");
    Exec(*c, "ROLLBACK TO s");
    // A failed statement inside the transaction takes back its own changes only.
    EXPECT_NE(ErrorOf(*c, "INSERT INTO T VALUES ('e', 5, 'e'), ('f', 1234567, 'f')").find("field QTY"), std::string::npos);
    Exec(*c, "COMMIT");
    EXPECT_EQ(Rows(*c, "SELECT NAME, QTY, NOTE FROM T"),
              (std::vector<std::vector<std::string>>{{"a", "1", "memo a"}, {"b", "2", "memo b"}, {"c", "3", "memo c"}}));
    auto table = TDBFDBase::OpenTable(dir.File("T.DBF"));
    EXPECT_EQ(table->HeaderRecordCount(), 3);

    // A connection closed in the middle of a transaction leaves the files as they were.
    const auto committed = FolderBytes(dir.Path());
    Exec(*c, "BEGIN");
    Exec(*c, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 20000) "
             "INSERT INTO T SELECT 'n' || i, i, 'memo ' || i FROM k");  // more than one run of records
    Exec(*c, "UPDATE T SET NOTE = 'changed' WHERE QTY < 3");
    c.reset();
    EXPECT_EQ(FolderBytes(dir.Path()), committed);
  }
}

// A table the connection first reads inside a transaction is still a table after a ROLLBACK,
// which takes back SQLite's declaration of it with the rest.
TEST(DbfWrite, ATableFirstReadInARolledBackTransactionIsStillThere) {
  test::TempDir dir;
  {
    auto c = Connect(dir.Path().string(), {{"DBFFormat", "dfdBaseIII"}});
    Exec(*c, "CREATE TABLE T (NAME CHAR(10))");
    Exec(*c, "INSERT INTO T VALUES ('a'), ('b')");
  }
  auto c = Connect(dir.Path().string());
  for (const char* end : {"ROLLBACK", "COMMIT"}) {
    SCOPED_TRACE(end);
    Exec(*c, "BEGIN");
    EXPECT_EQ(Rows(*c, "SELECT count(*) FROM T"), (std::vector<std::vector<std::string>>{{"2"}}));
    Exec(*c, "UPDATE T SET NAME = 'x' WHERE 0");
    Exec(*c, end);
    EXPECT_EQ(Rows(*c, "SELECT NAME FROM T"), (std::vector<std::vector<std::string>>{{"a"}, {"b"}}));
  }
}

// ---------------------------------------------------------------------------------------
// One writer per table: the second gets "in use"; readers are not blocked.

TEST(DbfWrite, ASecondWriterIsRefusedWhileReadersGoOn) {
  test::TempDir dir;
  auto a = Connect(dir.Path().string(), {{"DBFFormat", "dfdBaseIII"}});
  Exec(*a, "CREATE TABLE T (NAME CHAR(10))");
  Exec(*a, "INSERT INTO T VALUES ('one')");
  auto b = Connect(dir.Path().string());
  Exec(*a, "BEGIN");
  Exec(*a, "INSERT INTO T VALUES ('two')");
  EXPECT_NE(ErrorOf(*b, "INSERT INTO T VALUES ('three')").find("Table T is in use: another connection or program is writing it"),
            std::string::npos);
  EXPECT_EQ(ErrorOf(*b, "SELECT count(*) FROM T"), "");
  for (const char* rewrite : {"ZAP T", "PACK T", "DROP TABLE T"})
    EXPECT_NE(ErrorOf(*b, rewrite).find("Table T is in use"), std::string::npos) << rewrite;
#ifdef VELTRASTOR_SQL_TOOL
  // Another process.
  auto [out, status] = RunCommand(Quote(VELTRASTOR_SQL_TOOL) + " " + Quote(dir.Path().string()) +
                                  " \"INSERT INTO T VALUES ('four')\" 2>&1");
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("Table T is in use"), std::string::npos) << out;
  auto [read, readStatus] = RunCommand(Quote(VELTRASTOR_SQL_TOOL) + " " + Quote(dir.Path().string()) +
                                       " 'SELECT count(*) AS n FROM T' 2>&1");
  EXPECT_EQ(readStatus, 0) << read;
#endif
  Exec(*a, "COMMIT");
  Exec(*b, "INSERT INTO T VALUES ('three')");
  EXPECT_EQ(Rows(*a, "SELECT NAME FROM T"), (std::vector<std::vector<std::string>>{{"one"}, {"two"}, {"three"}}));
}

// Index files the writer does not keep (DbfIndexWriteTest has those it keeps).
TEST(DbfWrite, TablesWithAnIndexNotKeptAreNotWritten) {
  for (const char* index : {"T.IDX", "T.NTX", "t.ndx", "T.CDX"}) {  // T.CDX: the header announces none
    SCOPED_TRACE(index);
    test::TempDir dir;
    auto c = Connect(dir.Path().string(), {{"DBFFormat", "dfFoxPro2"}});
    Exec(*c, "CREATE TABLE T (NAME CHAR(10))");
    test::WriteWholeFile(dir.File(index), "index");
    const auto before = FolderBytes(dir.Path());
    EXPECT_NE(ErrorOf(*c, "INSERT INTO T VALUES ('x')").find("which this program does not keep up to date"),
              std::string::npos);
    EXPECT_EQ(FolderBytes(dir.Path()), before);
  }
  // The production index flag alone.
  test::TempDir dir;
  auto c = Connect(dir.Path().string(), {{"DBFFormat", "dfVisualFoxPro"}});
  Exec(*c, "CREATE TABLE T (NAME CHAR(10))");
  std::string bytes = test::ReadWholeFile(dir.File("T.DBF"));
  bytes[28] = static_cast<char>(bytes[28] | 1);
  test::WriteWholeFile(dir.File("T.DBF"), bytes);
  EXPECT_NE(ErrorOf(*c, "DELETE FROM T").find("announces a production index, but its .cdx file is missing"),
            std::string::npos);
  // A PRIMARY KEY becomes a tag of a new production index.
  EXPECT_EQ(ErrorOf(*c, "CREATE TABLE U (NAME CHAR(10) PRIMARY KEY)"), "");
  Exec(*c, "INSERT INTO U VALUES ('b'), ('a')");
  auto u = TDBFDBase::OpenTable(dir.File("U.DBF"));
  EXPECT_EQ(u->TableFlags() & 1, 1);
  auto index = TDBFIndexFile::OpenProductionIndex(*u);
  ASSERT_NE(index, nullptr);
  ASSERT_EQ(index->GetIndexCount(), 1);
  EXPECT_EQ(index->GetIndexName(0), "NAME");
  std::vector<uint32_t> order;
  index->ForEachKey(0, [&](uint32_t r, std::string_view) {
    order.push_back(r);
    return true;
  });
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 1}));
}

// ---------------------------------------------------------------------------------------
// CREATE TABLE, and the statements that cannot reach the files yet.

TEST(DbfWrite, CreateTableChecksNamesTypesAndSizes) {
  struct Case {
    const char* format;
    const char* columns;
    const char* message;
  };
  const Case cases[] = {
      {"dfdBaseIII", "(A INTEGER)", "Type \"INTEGER\" of the field \"A\" is not allowed for a table of type dfdBaseIII"},
      {"dfdBaseIII", "(A WIDGET)", "Unknown field type \"WIDGET\""},
      {"dfdBaseIII", "(ELEVENCHARS CHAR(1))", "Field \"ELEVENCHARS\" of table \"T\": a field name has 1 to 10 characters"},
      {"dfdBaseIII", "(A CHAR(1), a CHAR(2))", "duplicate column name: a"},
      {"dfdBaseIII", "(A_1 CHAR(1), \"a_1\" CHAR(2))", "duplicate column name"},
      {"dfdBaseIII", "(A CHAR)", "Unknown field length for field A of type CHAR"},
      {"dfdBaseIII", "(A CHAR(255))", "the length of a CHAR field is 1 to 254, not 255"},
      {"dfdBaseIII", "(A NUMERIC(4,3))", "3 decimals need a length of at least 5"},
      {"dfdBaseIII", "(\"Ä\" CHAR(3))", "a field name is ASCII letters, digits and \"_\""},
      {"dfdBaseIII", "(A CHAR(3) UNIQUE)", "a UNIQUE constraint on A cannot be kept by a DBF table"},
      {"dfVisualFoxPro", "(A CHAR(3), B DATE, PRIMARY KEY (A, B))", "an index on A, B (PRIMARY KEY or CREATE INDEX) cannot be made"},
      {"dfdBaseVII", "(THIRTYTWO_CHARACTERS_ARE_TOO_LONG CHAR(3))", "a field name has 1 to 31 characters"},
  };
  for (const char* name : {"\"notes.txt\"", "\"../up\"", "\"..\""}) {
    SCOPED_TRACE(name);
    test::TempDir dir;
    auto c = Connect(dir.Path().string());
    EXPECT_NE(ErrorOf(*c, std::string("CREATE TABLE ") + name + " (A CHAR(1))").find("Invalid table name"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.columns);
    test::TempDir dir;
    auto c = Connect(dir.Path().string(), {{"DBFFormat", k.format}});
    const std::string error = ErrorOf(*c, std::string("CREATE TABLE T ") + k.columns);
    EXPECT_NE(error.find(k.message), std::string::npos) << error;
    EXPECT_TRUE(fs::is_empty(dir.Path()));
  }
  // The Visual FoxPro layout: a C(10) column with a null bit.
  test::TempDir dir;
  auto c = Connect(dir.Path().string());  // dfAuto creates Visual FoxPro tables
  Exec(*c, "CREATE TABLE V (A CHAR(10))");
  auto table = TDBFDBase::OpenTable(dir.File("V.DBF"));
  EXPECT_EQ(table->DBFFormat(), TDBFFormat::dfVisualFoxPro);
  EXPECT_EQ(table->FieldCount(), 2);
  EXPECT_EQ(table->RecordLength(), 12u);
  EXPECT_EQ(table->DataOffset(), 361u);
  EXPECT_EQ(fs::file_size(dir.File("V.DBF")), 362u);
  EXPECT_EQ(ErrorOf(*c, "CREATE TABLE v (B CHAR(1))").find("Table \"v\" already exists") != std::string::npos, true);
  Exec(*c, "CREATE TABLE IF NOT EXISTS V (B CHAR(1))");
  EXPECT_EQ(fs::file_size(dir.File("V.DBF")), 362u);
}

TEST(DbfWrite, StatementsThatCannotReachTheFilesFail) {
  test::TempDir dir;
  auto c = Connect(dir.Path().string(), {{"DBFFormat", "dfdBaseIII"}});
  Exec(*c, "CREATE TABLE T (NAME CHAR(10), NOTE MEMO)");
  Exec(*c, "INSERT INTO T VALUES ('a', 'b')");
  const auto before = FolderBytes(dir.Path());
  const std::pair<const char*, const char*> cases[] = {
      {"CREATE VIEW W AS SELECT * FROM T", "Unexpected token VIEW"},
      {"create trigger tr after insert on T begin select 1; end", "Unexpected token TRIGGER"},
      {"CREATE TABLE C AS SELECT count(*) FROM T", "Field \"count(*)\" of table \"C\": a field name is ASCII letters"},
      {"CREATE INDEX I ON T (NAME)", "CREATE INDEX of table T: this table format has no production index"},
      {"DROP INDEX I", "TableName expected"},
      {"ALTER TABLE T RENAME TO U", "ALTER TABLE ... RENAME TO is not supported yet"},
      {"PACK MEMO T", "PACK MEMO is not supported yet"},
      {"PACK T extra", "Unexpected token extra"},
      {"ZAP NOSUCH", "Table NOSUCH not found"},
      {"REINDEX T", "REINDEX of table T: the table has no production index"},
  };
  for (const auto& [sql, message] : cases) {
    SCOPED_TRACE(sql);
    const std::string error = ErrorOf(*c, sql);
    EXPECT_NE(error.find(message), std::string::npos) << error;
    EXPECT_EQ(FolderBytes(dir.Path()), before);
  }
  // Temporary objects are the connection's own and work as SQLite makes them.
  Exec(*c, "CREATE TEMP TABLE tt AS SELECT * FROM T");
  EXPECT_EQ(Rows(*c, "SELECT NAME FROM tt"), (std::vector<std::vector<std::string>>{{"a"}}));
  Exec(*c, "DROP TABLE tt");
  EXPECT_EQ(FolderBytes(dir.Path()), before);
}

// CREATE TABLE ... AS SELECT: a table file with the result; the types of copied DBF columns
// are kept, expressions get the narrowest type that holds their values.
TEST(DbfWrite, CreateTableAsSelectWritesTheResult) {
  for (const char* format : {"dfdBaseIII", "dfVisualFoxPro"}) {
    SCOPED_TRACE(format);
    test::TempDir dir;
    auto c = Connect(dir.Path().string(), {{"DBFFormat", format}});
    Exec(*c, "CREATE TABLE S (NAME CHAR(12), QTY NUMERIC(8,2), BORN DATE, OK LOGICAL, NOTE MEMO)");
    Exec(*c, "INSERT INTO S VALUES ('Zürich', 12.5, '2024-02-29', 1, 'a memo'), ('b', -3, NULL, 0, NULL)");
    Exec(*c, "CREATE TABLE C AS SELECT NAME, QTY, BORN, OK, NOTE, QTY * 2 AS TWICE, length(NAME) AS LEN, "
             "upper(NAME) AS UP FROM S");
    auto table = TDBFDBase::OpenTable(dir.File("C.DBF"));
    // Text results are measured in UTF-8 bytes: "ZÜRICH" takes 7.
    const std::vector<std::string> want = {"NAME C12.0", "QTY N8.2", "BORN D8.0", "OK L1.0", "TWICE N3.0",
                                           "LEN N1.0", "UP C7.0"};
    std::vector<std::string> got;
    for (int f = 0; f < table->FieldCount(); ++f) {
      const TDBFFieldDef& d = table->Field(f);
      if (d.hidden || d.type == 'M') continue;
      got.push_back(d.name + " " + d.type + std::to_string(d.length) + "." + std::to_string(d.decimals));
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(Rows(*c, "SELECT * FROM C"),
              (std::vector<std::vector<std::string>>{{"Zürich", "12.50", "2024-02-29", "true", "a memo", "25", "6", "ZÜRICH"},
                                                     {"b", "-3.00", "<null>", "false", "<null>", "-6", "1", "B"}}));
    const test::Json read = ReadIndependently(dir.File("C.DBF"));
    ASSERT_EQ(read["dbfread"].Find("error"), nullptr);
    EXPECT_EQ(JsonText(read["dbfread"]["live"].items[0].Find("UP")), "ZÜRICH");
    EXPECT_NE(ErrorOf(*c, "CREATE TABLE C AS SELECT 1 AS X").find("Table \"C\" already exists"), std::string::npos);
  }
}

// PACK, ZAP and DROP TABLE: the new file is renamed into place; nothing else is left behind.
TEST(DbfWrite, PackZapAndDropTable) {
  for (const char* format : {"dfdBaseIII", "dfVisualFoxPro", "dfdBaseIV"}) {
    SCOPED_TRACE(format);
    test::TempDir dir;
    auto c = Connect(dir.Path().string(), {{"DBFFormat", format}});
    Exec(*c, "CREATE TABLE T (NAME CHAR(10), NOTE MEMO)");
    Exec(*c, "INSERT INTO T VALUES ('a', 'memo a'), ('b', 'memo b'), ('c', 'memo c'), ('d', NULL)");
    Exec(*c, "DELETE FROM T WHERE NAME IN ('a', 'c')");
    const std::string memoBefore = test::ReadWholeFile(dir.File(fs::exists(dir.File("T.DBT")) ? "T.DBT" : "T.FPT"));
    Exec(*c, "PACK T");
    EXPECT_EQ(Rows(*c, "SELECT rowid, NAME, NOTE FROM T"),
              (std::vector<std::vector<std::string>>{{"1", "b", "memo b"}, {"2", "d", "<null>"}}));
    auto table = TDBFDBase::OpenTable(dir.File("T.DBF"));
    EXPECT_EQ(table->HeaderRecordCount(), 2);
    EXPECT_EQ(fs::file_size(dir.File("T.DBF")), table->DataOffset() + 2 * table->RecordLength() + 1);
    EXPECT_EQ(test::ReadWholeFile(dir.File(fs::exists(dir.File("T.DBT")) ? "T.DBT" : "T.FPT")), memoBefore);
    const test::Json got = ReadIndependently(dir.File("T.DBF"));
    ASSERT_EQ(got["dbfread"].Find("error"), nullptr);
    EXPECT_EQ(got["dbfread"]["live"].items.size(), 2u);
    EXPECT_EQ(got["dbfread"]["deleted"].items.size(), 0u);

    // Not inside a transaction that changes the table.
    Exec(*c, "BEGIN");
    Exec(*c, "INSERT INTO T VALUES ('e', 'memo e')");
    EXPECT_NE(ErrorOf(*c, "ZAP T").find("a transaction of this connection is changing the table"), std::string::npos);
    Exec(*c, "ROLLBACK");

    Exec(*c, "ZAP T");
    EXPECT_EQ(Rows(*c, "SELECT count(*) FROM T")[0][0], "0");
    table = TDBFDBase::OpenTable(dir.File("T.DBF"));
    EXPECT_EQ(table->HeaderRecordCount(), 0);
    // Visual FoxPro tables end after the header; the others carry the end-of-file mark.
    EXPECT_EQ(fs::file_size(dir.File("T.DBF")), table->DataOffset() + (std::string(format) == "dfVisualFoxPro" ? 0 : 1));
    Exec(*c, "INSERT INTO T VALUES ('new', 'memo new')");
    EXPECT_EQ(Rows(*c, "SELECT NAME, NOTE FROM T"), (std::vector<std::vector<std::string>>{{"new", "memo new"}}));

    Exec(*c, "DROP TABLE T");
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    EXPECT_NE(ErrorOf(*c, "SELECT * FROM T").find("no such table"), std::string::npos);
    Exec(*c, "DROP TABLE IF EXISTS T");
    Exec(*c, "CREATE TABLE T (OTHER CHAR(2))");
    EXPECT_EQ(Rows(*c, "SELECT count(*) FROM T")[0][0], "0");
  }
}

// ---------------------------------------------------------------------------------------
// ALTER TABLE ADD / DROP COLUMN: every record's values kept (deleted records too), the new
// field blank (NULL where the format has NULL), the header right, read back independently.

struct AlterCase {
  const char* name;
  const char* format;
  const char* memoExt;
  uint8_t plainVersion, memoVersion;  // header byte 0 without and with a memo file
  const char* blank;                  // the new CHAR field in the records there were
  const char* reader;                 // the independent reader that reads NULLs of the format
};

class DbfAlter : public ::testing::TestWithParam<AlterCase> {};

// The fields as dbfread lists them, and the live records' values of `fields` as `reader` reads them.
std::vector<std::string> FieldList(const test::Json& r) {
  std::vector<std::string> out;
  for (const auto& f : r["fields"].items) out.push_back(f.items[0].text + " " + f.items[1].text + f.items[2].text);
  return out;
}
std::vector<std::vector<std::string>> LiveValues(const test::Json& r, std::initializer_list<const char*> fields) {
  std::vector<std::vector<std::string>> out;
  for (const auto& row : r["live"].items) {
    auto& o = out.emplace_back();
    for (const char* f : fields) o.push_back(Canon(JsonText(row.Find(f))));
  }
  return out;
}

TEST_P(DbfAlter, AddAndDropKeepEveryValue) {
  const AlterCase& ac = GetParam();
  test::TempDir dir;
  auto c = Connect(dir.Path().string(), {{"DBFFormat", ac.format}});
  Exec(*c, "CREATE TABLE T (NAME CHAR(10), QTY NUMERIC(8,2), NOTE MEMO)");
  Exec(*c, "INSERT INTO T VALUES ('a', 1.5, 'memo a'), ('b', -2, 'memo b'), ('c', 3, 'memo c ü')");
  Exec(*c, "DELETE FROM T WHERE rowid = 2");
  const uint32_t oldLength = TDBFDBase::OpenTable(dir.File("T.DBF"))->RecordLength();
  using R = std::vector<std::vector<std::string>>;

  Exec(*c, "ALTER TABLE T ADD COLUMN EXTRA CHAR(5)");
  EXPECT_EQ(Rows(*c, "SELECT rowid, NAME, QTY, NOTE, EXTRA FROM T"),
            (R{{"1", "a", "1.50", "memo a", ac.blank}, {"3", "c", "3.00", "memo c ü", ac.blank}}));
  {
    auto table = TDBFDBase::OpenTable(dir.File("T.DBF"));
    EXPECT_EQ(table->RecordLength(), oldLength + 5);
    EXPECT_EQ(table->HeaderRecordCount(), 3);
    EXPECT_EQ(fs::file_size(dir.File("T.DBF")), table->DataOffset() + 3 * table->RecordLength() + 1);
    const test::Json got = ReadIndependently(dir.File("T.DBF"));
    const test::Json& r = got["dbfread"];
    ASSERT_EQ(r.Find("error"), nullptr) << r["error"].text;
    EXPECT_EQ(r["header"]["version"].text, std::to_string(ac.memoVersion));
    EXPECT_EQ(r["header"]["date"].text, Today());
    EXPECT_EQ(r["header"]["record_length"].text, std::to_string(table->RecordLength()));
    EXPECT_EQ(r["header"]["header_length"].text, std::to_string(table->DataOffset()));
    std::vector<std::string> fields = FieldList(r);
    std::erase(fields, "_NULLFLAGS 01");
    const std::string memo = "NOTE M" + std::string(ac.memoVersion == 0x30 ? "4" : "10");
    EXPECT_EQ(fields, (std::vector<std::string>{"NAME C10", "QTY N8", memo, "EXTRA C5"}));
    EXPECT_EQ(r["deleted"].items.size(), 1u);
    const test::Json& n = got[ac.reader];
    ASSERT_EQ(n.Find("error"), nullptr) << n["error"].text;
    EXPECT_EQ(LiveValues(n, {"NAME", "QTY", "NOTE", "EXTRA"}),
              (R{{"a", "1.5", "memo a", ac.blank}, {"c", "3", "memo c ü", ac.blank}}));
  }
  Exec(*c, "INSERT INTO T (NAME, EXTRA) VALUES ('d', 'xy')");
  EXPECT_EQ(Rows(*c, "SELECT EXTRA FROM T WHERE NAME = 'd'"), (R{{"xy"}}));

  Exec(*c, "ALTER TABLE T DROP QTY");
  EXPECT_NE(ErrorOf(*c, "SELECT QTY FROM T").find("no such column"), std::string::npos);
  const R kept{{"1", "a", "memo a", ac.blank}, {"3", "c", "memo c ü", ac.blank}, {"4", "d", "<null>", "xy"}};
  EXPECT_EQ(Rows(*c, "SELECT rowid, NAME, NOTE, EXTRA FROM T"), kept);
  {
    const test::Json got = ReadIndependently(dir.File("T.DBF"));
    std::vector<std::string> fields = FieldList(got["dbfread"]);
    std::erase(fields, "_NULLFLAGS 01");
    EXPECT_EQ(fields.size(), 3u);
    EXPECT_EQ(LiveValues(got[ac.reader], {"NAME", "EXTRA"}), (R{{"a", ac.blank}, {"c", ac.blank}, {"d", "xy"}}));
    EXPECT_EQ(got["dbfread"]["deleted"].items.size(), 1u);
  }

  // The last memo field takes the memo file with it; a new one brings a new file.
  Exec(*c, "ALTER TABLE T DROP COLUMN NOTE");
  EXPECT_FALSE(fs::exists(dir.File(std::string("T") + ac.memoExt)));
  EXPECT_EQ(Rows(*c, "SELECT rowid, NAME, EXTRA FROM T"),
            (R{{"1", "a", ac.blank}, {"3", "c", ac.blank}, {"4", "d", "xy"}}));
  {
    const test::Json got = ReadIndependently(dir.File("T.DBF"));
    EXPECT_EQ(got["dbfread"]["header"]["version"].text, std::to_string(ac.plainVersion));
    EXPECT_EQ(std::stoi(got["dbfread"]["header"]["flags"].text) & 2, 0);
  }
  Exec(*c, "ALTER TABLE T ADD COLUMN REMARK MEMO");
  EXPECT_TRUE(fs::exists(dir.File(std::string("T") + ac.memoExt)));
  Exec(*c, "UPDATE T SET REMARK = 'long remark ' || NAME WHERE NAME <> 'c'");
  EXPECT_EQ(Rows(*c, "SELECT NAME, REMARK FROM T"),
            (R{{"a", "long remark a"}, {"c", "<null>"},
               {"d", "long remark d"}}));
  const test::Json got = ReadIndependently(dir.File("T.DBF"));
  EXPECT_EQ(got["dbfread"]["header"]["version"].text, std::to_string(ac.memoVersion));
  EXPECT_EQ(LiveValues(got["dbfread"], {"NAME", "REMARK"})[0], (std::vector<std::string>{"a", "long remark a"}));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DbfAlter,
    ::testing::Values(AlterCase{"dBaseIII", "dfdBaseIII", ".DBT", 0x03, 0x83, "", "dbf"},
                      AlterCase{"FoxPro2", "dfFoxPro2", ".FPT", 0x75, 0xF5, "", "dbf"},
                      AlterCase{"VisualFoxPro", "dfVisualFoxPro", ".FPT", 0x30, 0x30, "<null>", "dbf"}),
    [](const auto& info) { return std::string(info.param.name); });

// Statements that cannot be carried out name the table and the field and change no byte.
TEST(DbfWrite, AlterErrorsLeaveTheFilesAsTheyWere) {
  for (const char* format : {"dfdBaseIII", "dfFoxPro2", "dfVisualFoxPro"}) {
    SCOPED_TRACE(format);
    test::TempDir dir;
    auto c = Connect(dir.Path().string(), {{"DBFFormat", format}});
    Exec(*c, "CREATE TABLE T (NAME CHAR(10), N NUMERIC(6), NOTE MEMO)");
    Exec(*c, "CREATE TABLE ONE (A CHAR(1))");
    Exec(*c, "INSERT INTO T VALUES ('a', 1, 'm'), ('b', 2, NULL)");
    const bool indexed = std::string(format) != "dfdBaseIII";
    if (indexed) Exec(*c, "CREATE INDEX BYN ON T (N)");
    const auto before = FolderBytes(dir.Path());
    std::vector<std::pair<const char*, const char*>> cases = {
        {"ALTER TABLE T DROP COLUMN NOSUCH", "ALTER TABLE T DROP COLUMN NOSUCH: the table has no field NOSUCH"},
        {"ALTER TABLE T ADD COLUMN name CHAR(3)", "ALTER TABLE T ADD COLUMN name: the table has a field name already"},
        {"ALTER TABLE T ADD ABCDEFGHIJK CHAR(3)", "Field \"ABCDEFGHIJK\" of table \"T\": a field name has 1 to 10"},
        {"ALTER TABLE T ADD X1 TIMESTAMP", "Type \"TIMESTAMP\" of the field \"X1\" is not allowed for a table"},
        {"ALTER TABLE T ADD X2 CHAR(300)", "Field \"X2\" of table \"T\": the length of a CHAR field is 1 to 254"},
        {"ALTER TABLE T ADD X3 CHAR", "Unknown field length for field X3"},
        {"ALTER TABLE T ADD X4 CHAR(2) NOT BLANK", "\"NULL\" expected after \"NOT\" instead of \"BLANK\""},
        {"ALTER TABLE T ADD X5 CHAR(2) extra", "Unexpected token extra"},
        {"ALTER TABLE NOSUCH ADD X CHAR(1)", "Table NOSUCH not found"},
        {"ALTER TABLE ONE DROP A", "ALTER TABLE ONE DROP COLUMN A: it is the table's only field"},
        {"ALTER TABLE T RENAME TO U", "ALTER TABLE ... RENAME TO is not supported yet"},
    };
    if (indexed)
      cases.push_back({"ALTER TABLE T DROP COLUMN N", "ALTER TABLE T DROP COLUMN N: the index tag BYN uses"});
    for (const auto& [sql, message] : cases) {
      SCOPED_TRACE(sql);
      const std::string error = ErrorOf(*c, sql);
      EXPECT_NE(error.find(message), std::string::npos) << error;
      EXPECT_EQ(FolderBytes(dir.Path()), before);
    }
    // Not while this connection's transaction changes the table.
    Exec(*c, "BEGIN");
    Exec(*c, "INSERT INTO T (NAME) VALUES ('t')");
    EXPECT_NE(ErrorOf(*c, "ALTER TABLE T ADD X CHAR(1)").find("a transaction of this connection"), std::string::npos);
    Exec(*c, "ROLLBACK");
    EXPECT_EQ(FolderBytes(dir.Path()), before);
  }
}

// Visual FoxPro: a nullable field added to a table without _NullFlags brings the field (one
// byte more per record); dropping it again gives back the table's bytes.
TEST(DbfWrite, AlterAddsAndDropsTheNullFlagsField) {
  test::TempDir dir;
  auto c = Connect(dir.Path().string(), {{"DBFFormat", "dfVisualFoxPro"}});
  Exec(*c, "CREATE TABLE V (A CHAR(2) NOT NULL, N INTEGER NOT NULL)");
  Exec(*c, "INSERT INTO V VALUES ('x', 1), ('y', 2)");
  const std::string before = test::ReadWholeFile(dir.File("V.DBF"));
  const uint32_t length = TDBFDBase::OpenTable(dir.File("V.DBF"))->RecordLength();
  Exec(*c, "ALTER TABLE V ADD B VARCHAR(3)");
  auto table = TDBFDBase::OpenTable(dir.File("V.DBF"));
  EXPECT_EQ(table->RecordLength(), length + 3 + 1);
  ASSERT_GE(table->NullMaskFieldIndex(), 0);
  EXPECT_EQ(Rows(*c, "SELECT A, N, B FROM V"), (std::vector<std::vector<std::string>>{{"x", "1", "<null>"},
                                                                                     {"y", "2", "<null>"}}));
  Exec(*c, "UPDATE V SET B = 'ab' WHERE N = 2");
  EXPECT_EQ(Rows(*c, "SELECT B FROM V WHERE N = 2")[0][0], "ab");
  Exec(*c, "UPDATE V SET B = NULL WHERE N = 2");
  Exec(*c, "ALTER TABLE V DROP B");
  EXPECT_EQ(test::ReadWholeFile(dir.File("V.DBF")), before);
}

// A table with a production index: records keep their numbers and keys, so the index after
// ADD and DROP is the one REINDEX builds, and searches through it find the rows.
TEST(DbfWrite, AlterKeepsTheProductionIndexValid) {
  for (const char* format : {"dfFoxPro2", "dfVisualFoxPro"}) {
    SCOPED_TRACE(format);
    test::TempDir dir;
    auto c = Connect(dir.Path().string(), {{"DBFFormat", format}});
    Exec(*c, "CREATE TABLE T (NAME CHAR(10), N NUMERIC(6), NOTE MEMO)");
    Exec(*c, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 500) "
             "INSERT INTO T SELECT 'n' || (i * 7 % 500), i * 13 % 500, 'memo ' || i FROM k");
    Exec(*c, "CREATE INDEX BYNAME ON T (NAME)");
    Exec(*c, "DELETE FROM T WHERE N % 5 = 0");
    for (const char* sql : {"ALTER TABLE T ADD COLUMN EXTRA NUMERIC(4)", "ALTER TABLE T DROP COLUMN N",
                            "ALTER TABLE T DROP COLUMN NOTE"}) {
      SCOPED_TRACE(sql);
      Exec(*c, sql);
      const std::string index = test::ReadWholeFile(dir.File("T.cdx"));
      Exec(*c, "REINDEX T");
      EXPECT_EQ(test::ReadWholeFile(dir.File("T.cdx")), index);
      EXPECT_EQ(Rows(*c, "SELECT NAME FROM T WHERE NAME = 'n14'"), (std::vector<std::vector<std::string>>{{"n14"}}));
    }
  }
}

// ---------------------------------------------------------------------------------------
// ALTER TABLE ... ALTER / MODIFY / CHANGE / RENAME COLUMN in every format: each value before
// equals the value after (NULL and blank as the format keeps them), deleted records kept, the
// header right, and the final table read back by dbfread where it reads the format.

struct AlterColumnCase {
  const char* name;
  const char* format;
  TDBFFormat kind;
  const char* memoExt;  // the memo file's extension as created
  bool nulls;           // the format keeps NULL apart from blank (Visual FoxPro)
  bool dbfread;         // dbfread lays the records out as this program does
  bool dbfreadMemo;     // ... and reads the memo file
};

void PrintTo(const AlterColumnCase& c, std::ostream* os) { *os << c.name; }

class DbfAlterColumn : public ::testing::TestWithParam<AlterColumnCase> {};

TEST_P(DbfAlterColumn, WidenNarrowRetypeAndRenameKeepEveryValue) {
  const AlterColumnCase& ac = GetParam();
  using R = std::vector<std::vector<std::string>>;
  test::TempDir dir;
  auto c = Connect(dir.Path().string(), {{"DBFFormat", ac.format}});
  Exec(*c, "CREATE TABLE T (NAME CHAR(10), QTY NUMERIC(8,2), BORN DATE, NOTE MEMO)");
  Exec(*c, "INSERT INTO T VALUES ('Zürich', 12.5, '2024-02-29', 'memo one'), ('bb', -0.25, NULL, NULL), "
           "('', NULL, '1999-12-31', 'memo three ü'), ('gone', 1, NULL, 'x')");
  const bool codebase = std::string(ac.name) == "Codebase";
  if (!codebase) Exec(*c, "DELETE FROM T WHERE rowid = 4");
  const std::string blank = ac.nulls ? "<null>" : "";
  const std::string select = "SELECT NAME, QTY, BORN, NOTE FROM T WHERE rowid < 4";
  TDBFReadOptions ro;
  ro.format = ac.kind;
  auto check = [&](const std::string& sql, const R& want, int lengthChange) {
    SCOPED_TRACE(sql);
    const uint32_t before = TDBFDBase::OpenTable(dir.File("T.DBF"), ro)->RecordLength();
    Exec(*c, sql);
    EXPECT_EQ(Rows(*c, select), want);
    auto table = TDBFDBase::OpenTable(dir.File("T.DBF"), ro);
    EXPECT_EQ(int64_t(table->RecordLength()) - int64_t(before), lengthChange);
    EXPECT_EQ(table->HeaderRecordCount(), 4);
    EXPECT_EQ(fs::file_size(dir.File("T.DBF")), table->DataOffset() + 4 * table->RecordLength() + 1);
    if (!codebase) {
      EXPECT_EQ(Rows(*c, "SELECT count(*) FROM T")[0][0], "3");
    }
  };
  R want{{"Zürich", "12.50", "2024-02-29", "memo one"},
         {"bb", "-0.25", "<null>", "<null>"},
         {"", "<null>", "1999-12-31", "memo three ü"}};
  check("ALTER TABLE T ALTER COLUMN NAME CHAR(20)", want, 10);
  check("ALTER TABLE T MODIFY NAME CHAR(6)", want, -14);
  // Numbers to text and back, with one decimal more.
  R text = want;
  text[0][1] = "12.50", text[1][1] = "-0.25", text[2][1] = blank;
  check("ALTER TABLE T ALTER QTY CHAR(8)", text, 0);
  want[0][1] = "12.500", want[1][1] = "-0.250";
  check("ALTER TABLE T ALTER COLUMN QTY NUMERIC(9,3)", want, 1);
  // A date to text under a new name, and back.
  text = want;
  text[1][2] = blank;
  Exec(*c, "ALTER TABLE T CHANGE BORN BDAY CHAR(10)");
  EXPECT_EQ(Rows(*c, "SELECT NAME, QTY, BDAY, NOTE FROM T WHERE rowid < 4"), text);
  Exec(*c, "ALTER TABLE T CHANGE COLUMN BDAY BDAY DATE");
  Exec(*c, "ALTER TABLE T RENAME COLUMN BDAY TO BORN");
  EXPECT_EQ(Rows(*c, select), want);
  // A memo field to text: the memo file goes with it; and back to a new memo file.
  text = want;
  text[1][3] = blank;
  // The header's memo marks: the version byte, and the FoxPro family's flag.
  auto memoMarks = [&](bool memo) {
    auto table = TDBFDBase::OpenTable(dir.File("T.DBF"), ro);
    EXPECT_EQ(table->VersionByte(), DBFVersionByte(ac.kind, memo));
    const bool flagged = ac.kind == TDBFFormat::dfFoxPro2 || ac.nulls || codebase;
    EXPECT_EQ((table->TableFlags() & 2) != 0, flagged && memo);
  };
  check("ALTER TABLE T ALTER NOTE CHAR(20)", text, ac.nulls ? 16 : 10);
  EXPECT_FALSE(fs::exists(dir.File(std::string("T") + ac.memoExt)));
  memoMarks(false);
  check("ALTER TABLE T ALTER NOTE MEMO", want, ac.nulls ? -16 : -10);
  EXPECT_TRUE(fs::exists(dir.File(std::string("T") + ac.memoExt)));
  memoMarks(true);
  EXPECT_EQ(Rows(*c, "SELECT NAME FROM T WHERE NOTE = 'memo three ü'"), (R{{""}}));

  if (!ac.dbfread) return;
  const test::Json got = ReadIndependently(dir.File("T.DBF"));
  const test::Json& r = got["dbfread"];
  ASSERT_EQ(r.Find("error"), nullptr) << r["error"].text;
  auto table = TDBFDBase::OpenTable(dir.File("T.DBF"), ro);
  EXPECT_EQ(r["header"]["record_length"].text, std::to_string(table->RecordLength()));
  EXPECT_EQ(r["header"]["header_length"].text, std::to_string(table->DataOffset()));
  EXPECT_EQ(r["header"]["records"].text, "4");
  EXPECT_EQ(r["header"]["date"].text, Today());
  EXPECT_EQ(r["deleted"].items.size(), 1u);
  std::vector<std::string> fields = FieldList(r);
  std::erase(fields, "_NULLFLAGS 01");
  EXPECT_EQ(fields, (std::vector<std::string>{"NAME C6", "QTY N9", "BORN D8",
                                              std::string("NOTE M") + (ac.nulls ? "4" : "10")}));
  R read = LiveValues(r, {"NAME", "QTY", "BORN", "NOTE"});
  ASSERT_EQ(read.size(), 3u);
  for (size_t k = 0; k < 3; ++k)
    for (size_t f = 0; f < 4; ++f) {
      std::string v = read[k][f];
      std::string w = Canon(want[k][f]);
      if (f == 3 && !ac.dbfreadMemo) continue;
      // dbfread reads no null flags (a NULL reads as the blank form) and 8 bytes past a dBase
      // IV memo value (see above).
      if (w == "<null>" && (v.empty() || v == "0")) v = w;
      if (f == 3 && v.size() > w.size() && v.substr(w.size()) == std::string(8, '\0')) v.resize(w.size());
      EXPECT_EQ(v, w) << "record " << k + 1 << " field " << f;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DbfAlterColumn,
    ::testing::Values(AlterColumnCase{"dBaseIII", "dfdBaseIII", TDBFFormat::dfdBaseIII, ".DBT", false, true, true},
                      AlterColumnCase{"dBaseIV", "dfdBaseIV", TDBFFormat::dfdBaseIV, ".DBT", false, true, true},
                      AlterColumnCase{"dBaseV", "dfdBaseV", TDBFFormat::dfdBaseV, ".DBT", false, true, true},
                      AlterColumnCase{"dBaseVII", "dfdBaseVII", TDBFFormat::dfdBaseVII, ".DBT", false, false, false},
                      AlterColumnCase{"FoxPro2", "dfFoxPro2", TDBFFormat::dfFoxPro2, ".FPT", false, true, true},
                      AlterColumnCase{"VisualFoxPro", "dfVisualFoxPro", TDBFFormat::dfVisualFoxPro, ".FPT", true, true,
                                      true},
                      AlterColumnCase{"Clipper", "dfClipper", TDBFFormat::dfClipper, ".DBT", false, true, true},
                      // dbfread looks for ".fpt" and ".dbt" memo files only.
                      AlterColumnCase{"HiPerSix", "dfHiPerSix", TDBFFormat::dfHiPerSix, ".SMT", false, false, false},
                      AlterColumnCase{"Codebase", "dfCodebase", TDBFFormat::dfCodebase, ".FPT", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Changes the values do not allow, and changes an index tag does not allow, name the table,
// the record and the field (or the tag) and leave every byte of the folder as it was.
TEST(DbfWrite, AlterColumnRefusalsChangeNothing) {
  for (const char* format : {"dfdBaseIII", "dfdBaseIV", "dfFoxPro2", "dfVisualFoxPro"}) {
    SCOPED_TRACE(format);
    test::TempDir dir;
    auto c = Connect(dir.Path().string(), {{"DBFFormat", format}});
    Exec(*c, "CREATE TABLE T (NAME CHAR(10), QTY NUMERIC(8,2), BORN DATE, NOTE MEMO, CODE CHAR(4))");
    Exec(*c, "INSERT INTO T VALUES ('Zürich', 12.5, '2024-02-29', 'a memo longer than ten', 'A1'), "
             "('bb', -0.25, NULL, NULL, 'x'), ('a long one', 99999, NULL, NULL, '12')");
    Exec(*c, "DELETE FROM T WHERE rowid = 3");  // deleted records are converted too
    const bool indexed = std::string(format) != "dfdBaseIII";
    const bool vfp = std::string(format) == "dfVisualFoxPro";
    if (indexed) Exec(*c, "CREATE INDEX BYCODE ON T (CODE)");
    std::vector<std::pair<std::string, std::string>> cases = {
        {"ALTER TABLE T ALTER NAME CHAR(6)", "ALTER TABLE T ALTER COLUMN NAME: Table T, record 3, field NAME: "
                                             "a text of 10 bytes does not fit the field's 6; nothing was changed"},
        {"ALTER TABLE T MODIFY NAME CHAR(5)", "Table T, record 1, field NAME: a text of 6 bytes does not fit"},
        {"ALTER TABLE T ALTER QTY NUMERIC(8,1)",
         "record 2, field QTY: the number has more decimals than the field's 1"},
        {"ALTER TABLE T ALTER QTY NUMERIC(6,2)",
         "record 3, field QTY: the number needs 8 characters, the field N(6,2)"},
        {"ALTER TABLE T ALTER NAME NUMERIC(10)", "record 1, field NAME: \"Zürich\" is not a number"},
        {"ALTER TABLE T ALTER NAME DATE", "record 1, field NAME: \"Zürich\" is not a date"},
        {"ALTER TABLE T ALTER NOTE CHAR(10)", "record 1, field NOTE: a text of 22 bytes does not fit the field's 10"},
        {"ALTER TABLE T ALTER BORN LOGICAL", "record 1, field BORN: \"2024-02-29\" is not a logical value"},
        {"ALTER TABLE T RENAME COLUMN NAME TO QTY",
         "ALTER TABLE T ALTER COLUMN NAME: the table has a field QTY already"},
        {"ALTER TABLE T CHANGE NAME ABCDEFGHIJK CHAR(10)", "Field \"ABCDEFGHIJK\" of table \"T\": a field name has 1"},
        {"ALTER TABLE T RENAME COLUMN NAME TO B-C", "Unexpected token -"},
        {"ALTER TABLE T ALTER NOSUCH CHAR(3)", "ALTER TABLE T ALTER COLUMN NOSUCH: the table has no field NOSUCH"},
        {"ALTER TABLE T ALTER QTY AUTOINC", "a field cannot become an autoincrement field"},
        {"ALTER TABLE T ALTER NAME TIMESTAMP", "Type \"TIMESTAMP\" of the field \"NAME\" is not allowed"},
        {"ALTER TABLE T ALTER NAME CHAR(300)", "the length of a CHAR field is 1 to 254"},
        {"ALTER TABLE T ALTER NAME CHAR(10) PRIMARY KEY", "PRIMARY KEY cannot be kept by a DBF table"},
        {"ALTER TABLE T MODIFY NAME", "Field type expected after NAME"},
        {"ALTER TABLE T RENAME COLUMN NAME NEWNAME", "\"TO\" expected after NAME"},
    };
    if (indexed) {
      cases.push_back({"ALTER TABLE T RENAME COLUMN CODE TO KEYCODE", "the index tag BYCODE uses the field (CODE) by "
                                                                      "its name"});
    }
    if (vfp) {
      Exec(*c, "CREATE TABLE E (A CHAR(3), B DATE)");
      Exec(*c, "INSERT INTO E VALUES ('a', '2024-01-31'), ('b', NULL)");
      cases.push_back({"ALTER TABLE T ALTER BORN DATE NOT NULL",
                       "record 2, field BORN: the value is NULL, which the new NOT NULL field does not take"});
      // Refused after a value went to the memo file: the memo file is cut back, or a memo
      // file made for the statement removed.
      cases.push_back({"ALTER TABLE T ALTER BORN MEMO NOT NULL", "record 2, field BORN: the value is NULL"});
      cases.push_back({"ALTER TABLE E ALTER B MEMO NOT NULL", "Table E, record 2, field B: the value is NULL"});
    }
    const auto before = FolderBytes(dir.Path());
    for (const auto& [sql, message] : cases) {
      SCOPED_TRACE(sql);
      const std::string error = ErrorOf(*c, sql);
      EXPECT_NE(error.find(message), std::string::npos) << error;
      EXPECT_EQ(FolderBytes(dir.Path()), before);
    }
    // The table is still there, whole, and can be changed afterwards.
    Exec(*c, "ALTER TABLE T ALTER NAME CHAR(12)");
    EXPECT_EQ(Rows(*c, "SELECT NAME FROM T"), (std::vector<std::vector<std::string>>{{"Zürich"}, {"bb"}}));
  }
}

// A number field a tag uses may change its width and decimals: the keys stay what they were,
// so the index equals the one REINDEX builds and searches through it find the rows.
TEST(DbfWrite, AlterColumnKeepsATagOnANumberField) {
  for (const char* format : {"dfdBaseIV", "dfFoxPro2", "dfVisualFoxPro"}) {
    SCOPED_TRACE(format);
    test::TempDir dir;
    auto c = Connect(dir.Path().string(), {{"DBFFormat", format}});
    Exec(*c, "CREATE TABLE T (NAME CHAR(10), N NUMERIC(6,1), NOTE MEMO)");
    Exec(*c, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 500) "
             "INSERT INTO T SELECT 'n' || (i * 7 % 500), (i * 13 % 500) / 2.0, 'memo ' || i FROM k");
    Exec(*c, "CREATE INDEX BYN ON T (N)");
    Exec(*c, "CREATE INDEX BYNAME ON T (NAME)");
    const std::string indexFile = std::string(format) == "dfdBaseIV" ? "T.mdx" : "T.cdx";
    const auto byN = Rows(*c, "SELECT NAME, N + 0 FROM T WHERE N = 91.5");
    const auto byName = Rows(*c, "SELECT NAME, N + 0 FROM T WHERE NAME = 'n14'");
    ASSERT_EQ(byN.size(), 1u);
    for (const char* sql : {"ALTER TABLE T ALTER N NUMERIC(10,3)", "ALTER TABLE T ALTER N FLOAT(12,1)",
                            "ALTER TABLE T ALTER COLUMN NAME CHAR(10)", "ALTER TABLE T ALTER NOTE CHAR(10)"}) {
      SCOPED_TRACE(sql);
      Exec(*c, sql);
      const std::string index = test::ReadWholeFile(dir.File(indexFile));
      Exec(*c, "REINDEX T");
      EXPECT_EQ(test::ReadWholeFile(dir.File(indexFile)), index);
      EXPECT_EQ(Rows(*c, "SELECT NAME, N + 0 FROM T WHERE N = 91.5"), byN);
      EXPECT_EQ(Rows(*c, "SELECT NAME, N + 0 FROM T WHERE NAME = 'n14'"), byName);
    }
  }
}

// A field a tag uses may change what its keys are (a longer text, a text that becomes a number,
// a number that becomes a text): the tag is rebuilt with the new field's keys, the index swapped
// in with the table, and it equals the one REINDEX builds.
TEST(DbfWrite, AlterColumnRebuildsATagWhoseKeysChange) {
  for (const char* format : {"dfdBaseIV", "dfFoxPro2", "dfVisualFoxPro"}) {
    SCOPED_TRACE(format);
    test::TempDir dir;
    auto c = Connect(dir.Path().string(), {{"DBFFormat", format}});
    Exec(*c, "CREATE TABLE T (NAME CHAR(10), N NUMERIC(6,1), NOTE MEMO, CODE CHAR(4))");
    Exec(*c, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 500) "
             "INSERT INTO T SELECT 'n' || (i * 7 % 500), (i * 13 % 500) / 2.0, 'memo ' || i, i * 3 % 500 FROM k");
    Exec(*c, "DELETE FROM T WHERE N > 240");
    Exec(*c, "CREATE INDEX BYN ON T (N)");
    Exec(*c, "CREATE INDEX BYNAME ON T (NAME)");
    Exec(*c, "CREATE INDEX BYCODE ON T (CODE)");
    const std::string indexFile = std::string(format) == "dfdBaseIV" ? "T.mdx" : "T.cdx";
    // Each statement, and searches in the types the fields then have.
    const std::vector<std::pair<const char*, std::vector<const char*>>> steps = {
        {"ALTER TABLE T ALTER NAME CHAR(30)", {"NAME = 'n14'", "N = 45.5", "CODE = '42'"}},
        {"ALTER TABLE T ALTER CODE NUMERIC(5)", {"NAME = 'n14'", "N = 45.5", "CODE = 42"}},
        {"ALTER TABLE T ALTER N CHAR(8)", {"NAME = 'n14'", "N = '45.5'", "CODE = 42"}},
        {"ALTER TABLE T ALTER NAME CHAR(4)", {"NAME = 'n14'", "N = '45.5'", "CODE = 42"}},
    };
    for (const auto& [sql, wheres] : steps) {
      SCOPED_TRACE(sql);
      const auto rows = Rows(*c, "SELECT NAME, N, CODE FROM T ORDER BY +NAME");
      Exec(*c, sql);
      EXPECT_TRUE(fs::exists(dir.File(indexFile)));
      EXPECT_FALSE(fs::exists(dir.File("T.DBF.swap")));
      EXPECT_EQ(FolderBytes(dir.Path()).size(), 3u);  // the table, its memo file and its index
      const std::string index = test::ReadWholeFile(dir.File(indexFile));
      Exec(*c, "REINDEX T");
      EXPECT_TRUE(test::ReadWholeFile(dir.File(indexFile)) == index) << "the index differs from a rebuild";
      // Searches through each tag find the rows a scan finds.
      auto again = Connect(dir.Path().string(), {{"IndexOnReading", "ikNative"}});
      for (const char* where : wheres) {
        SCOPED_TRACE(where);
        const std::string scan = std::string(where).insert(0, "+");
        const auto found = Rows(*again, std::string("SELECT NAME, N, CODE FROM T WHERE ") + where);
        EXPECT_EQ(found.size(), 1u);
        EXPECT_EQ(found, Rows(*again, "SELECT NAME, N, CODE FROM T WHERE " + scan));
      }
      EXPECT_EQ(Rows(*again, "SELECT count(*) FROM T")[0][0], std::to_string(rows.size()));
    }
  }
}

// ---------------------------------------------------------------------------------------
// ADD COLUMN ... DEFAULT: the records there are (deleted ones too) get the value; an
// autoincrement column numbers them and goes on after them.

struct AddDefaultCase {
  const char* name;
  const char* format;
  TDBFFormat kind;
  bool dbfread;   // dbfread reads the table and its memo file
  const char* logical;  // DEFAULT TRUE read back
};

void PrintTo(const AddDefaultCase& c, std::ostream* os) { *os << c.name; }

class DbfAddDefault : public ::testing::TestWithParam<AddDefaultCase> {};

TEST_P(DbfAddDefault, ExistingRecordsGetTheDefault) {
  const AddDefaultCase& ac = GetParam();
  using R = std::vector<std::vector<std::string>>;
  test::TempDir dir;
  auto c = Connect(dir.Path().string(), {{"DBFFormat", ac.format}});
  Exec(*c, "CREATE TABLE T (NAME CHAR(5))");
  Exec(*c, "INSERT INTO T VALUES ('a'), ('b'), ('c')");
  const bool codebase = ac.kind == TDBFFormat::dfCodebase;
  if (!codebase) Exec(*c, "DELETE FROM T WHERE rowid = 2");
  for (const char* sql : {"ALTER TABLE T ADD D1 CHAR(8) DEFAULT 'it''s'",
                          "ALTER TABLE T ADD D2 NUMERIC(6,2) DEFAULT -1.5",
                          "ALTER TABLE T ADD COLUMN D3 DATE DEFAULT '2024-02-29'",
                          "ALTER TABLE T ADD D4 LOGICAL NOT NULL DEFAULT TRUE",
                          "ALTER TABLE T ADD D5 MEMO DEFAULT 'memo default'", "ALTER TABLE T ADD D6 NUMERIC(4)"})
    Exec(*c, sql);
  const std::vector<std::string> row{"it's", "-1.50", "2024-02-29", ac.logical, "memo default", "<null>"};
  const std::string select = "SELECT NAME, D1, D2, D3, D4, D5, D6 FROM T";
  R want;
  for (const char* name : {"a", "b", "c"}) {
    if (!codebase && std::string(name) == "b") continue;
    want.push_back({name});
    want.back().insert(want.back().end(), row.begin(), row.end());
  }
  EXPECT_EQ(Rows(*c, select), want);
  if (!codebase) {  // the deleted record has it too
    Exec(*c, "UPDATE T SET NAME = NAME");
    TDBFReadOptions ro;
    ro.format = ac.kind;
    auto table = TDBFDBase::OpenTable(dir.File("T.DBF"), ro);
    table->SetRecNo(1);
    EXPECT_EQ(table->GetFieldValue(table->GetFieldNo("D1")).text, "it's");
  }
  // New records are written as before: the default is not the table's own.
  Exec(*c, "INSERT INTO T (NAME, D1, D4) VALUES ('d', 'x', 0)");
  EXPECT_EQ(Rows(*c, "SELECT D1, D2, D5 FROM T WHERE NAME = 'd'"), (R{{"x", "<null>", "<null>"}}));
  if (!ac.dbfread) return;
  const test::Json got = ReadIndependently(dir.File("T.DBF"));
  const test::Json& r = got["dbfread"];
  ASSERT_EQ(r.Find("error"), nullptr) << r["error"].text;
  R read = LiveValues(r, {"NAME", "D1", "D2", "D3", "D4", "D5"});
  ASSERT_EQ(read.size(), 3u);
  for (size_t k = 0; k < 2; ++k) {
    std::string memo = read[k][5];
    if (memo.size() == 20 && memo.substr(12) == std::string(8, '\0')) memo.resize(12);  // dBase IV, as above
    EXPECT_EQ(read[k][1], "it's");
    EXPECT_EQ(read[k][2], "-1.5");
    EXPECT_EQ(read[k][3], "2024-02-29");
    EXPECT_EQ(read[k][4], "true");
    EXPECT_EQ(memo, "memo default");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DbfAddDefault,
    ::testing::Values(AddDefaultCase{"dBaseIII", "dfdBaseIII", TDBFFormat::dfdBaseIII, true, "true"},
                      AddDefaultCase{"dBaseIV", "dfdBaseIV", TDBFFormat::dfdBaseIV, true, "true"},
                      AddDefaultCase{"dBaseV", "dfdBaseV", TDBFFormat::dfdBaseV, true, "true"},
                      AddDefaultCase{"dBaseVII", "dfdBaseVII", TDBFFormat::dfdBaseVII, false, "true"},
                      AddDefaultCase{"FoxPro2", "dfFoxPro2", TDBFFormat::dfFoxPro2, true, "true"},
                      AddDefaultCase{"VisualFoxPro", "dfVisualFoxPro", TDBFFormat::dfVisualFoxPro, true, "true"},
                      AddDefaultCase{"Clipper", "dfClipper", TDBFFormat::dfClipper, true, "true"},
                      AddDefaultCase{"HiPerSix", "dfHiPerSix", TDBFFormat::dfHiPerSix, false, "true"},
                      AddDefaultCase{"Codebase", "dfCodebase", TDBFFormat::dfCodebase, false, "true"}),
    [](const auto& info) { return std::string(info.param.name); });

// Visual FoxPro NULL and NOT NULL, and autoincrement columns added to a filled table (Visual
// FoxPro and dBase VII): the records are numbered 1..n in file order, the next insert gets n + 1.
TEST(DbfWrite, AddColumnNullsAndAutoincrement) {
  using R = std::vector<std::vector<std::string>>;
  {
    test::TempDir dir;
    auto c = Connect(dir.Path().string(), {{"DBFFormat", "dfVisualFoxPro"}});
    Exec(*c, "CREATE TABLE T (NAME CHAR(5) NOT NULL)");
    Exec(*c, "INSERT INTO T VALUES ('a'), ('b'), ('c')");
    Exec(*c, "DELETE FROM T WHERE rowid = 2");
    Exec(*c, "ALTER TABLE T ADD N1 INTEGER NOT NULL");
    Exec(*c, "ALTER TABLE T ADD N2 INTEGER NULL");
    Exec(*c, "ALTER TABLE T ADD ID AUTOINC");
    EXPECT_EQ(Rows(*c, "SELECT NAME, N1, N2, ID FROM T"), (R{{"a", "0", "<null>", "1"}, {"c", "0", "<null>", "3"}}));
    Exec(*c, "INSERT INTO T (NAME, N1) VALUES ('d', 5)");
    EXPECT_EQ(Rows(*c, "SELECT ID FROM T WHERE NAME = 'd'"), (R{{"4"}}));
    const test::Json got = ReadIndependently(dir.File("T.DBF"));
    const test::Json& n = got["dbf"];
    ASSERT_EQ(n.Find("error"), nullptr) << n["error"].text;
    // (python-dbf numbers null bits by field position, so N2's reads wrong after N1.)
    EXPECT_EQ(LiveValues(n, {"NAME", "N1", "ID"}), (R{{"a", "0", "1"}, {"c", "0", "3"}, {"d", "5", "4"}}));
    // Variable-length fields (which python-dbf does not read): the default with its length.
    Exec(*c, "ALTER TABLE T ADD V1 VARCHAR(6) DEFAULT 'ab'");
    Exec(*c, "ALTER TABLE T ADD V2 VARCHAR(6)");
    Exec(*c, "ALTER TABLE T ADD V3 VARCHAR(2) NOT NULL DEFAULT 'xy'");
    EXPECT_EQ(Rows(*c, "SELECT NAME, V1, V2, V3, ID FROM T"),
              (R{{"a", "ab", "<null>", "xy", "1"},
                 {"c", "ab", "<null>", "xy", "3"},
                 {"d", "ab", "<null>", "xy", "4"}}));
  }
  {
    test::TempDir dir;
    auto c = Connect(dir.Path().string(), {{"DBFFormat", "dfdBaseVII"}});
    Exec(*c, "CREATE TABLE T (NAME CHAR(5))");
    Exec(*c, "INSERT INTO T VALUES ('a'), ('b'), ('c')");
    Exec(*c, "ALTER TABLE T ADD ID AUTOINC");
    Exec(*c, "INSERT INTO T (NAME) VALUES ('d')");
    EXPECT_EQ(Rows(*c, "SELECT NAME, ID FROM T"), (R{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}));
  }
}

// A DEFAULT the field cannot hold, and constraints a DBF table cannot keep, change nothing.
TEST(DbfWrite, AddColumnRefusalsChangeNothing) {
  for (const char* format : {"dfdBaseIII", "dfVisualFoxPro"}) {
    SCOPED_TRACE(format);
    test::TempDir dir;
    auto c = Connect(dir.Path().string(), {{"DBFFormat", format}});
    Exec(*c, "CREATE TABLE T (NAME CHAR(5), NOTE MEMO)");
    Exec(*c, "INSERT INTO T VALUES ('a', 'm')");
    Exec(*c, "CREATE TABLE E (NAME CHAR(5))");
    const auto before = FolderBytes(dir.Path());
    const std::pair<const char*, const char*> cases[] = {
        {"ALTER TABLE T ADD X CHAR(2) DEFAULT 'toolong'",
         "ALTER TABLE T ADD COLUMN X: the DEFAULT value does not fit the field: a text of 7 bytes does not fit"},
        {"ALTER TABLE E ADD X CHAR(2) DEFAULT 'toolong'", "the DEFAULT value does not fit the field"},
        {"ALTER TABLE T ADD X NUMERIC(3) DEFAULT 'abc'", "\"abc\" is not a number"},
        {"ALTER TABLE T ADD X NUMERIC(3) DEFAULT 1234", "the number needs 4 characters, the field N(3,0) has 3"},
        {"ALTER TABLE T ADD X DATE DEFAULT 12", "\"12\" is not a date"},
        {"ALTER TABLE T ADD X CHAR(3) DEFAULT CURRENT_USER", "DEFAULT CURRENT_USER is not a value that can be stored"},
        {"ALTER TABLE T ADD X CHAR(3) PRIMARY KEY", "ALTER TABLE T ADD COLUMN X: PRIMARY KEY cannot be kept by a DBF"},
        {"ALTER TABLE T ADD X CHAR(3) UNIQUE", "UNIQUE cannot be kept by a DBF table"},
        {"ALTER TABLE T ADD X CHAR(3) DEFAULT", "A value expected after DEFAULT"},
    };
    for (const auto& [sql, message] : cases) {
      SCOPED_TRACE(sql);
      const std::string error = ErrorOf(*c, sql);
      EXPECT_NE(error.find(message), std::string::npos) << error;
      EXPECT_EQ(FolderBytes(dir.Path()), before);
    }
  }
  test::TempDir dir;
  auto c = Connect(dir.Path().string(), {{"DBFFormat", "dfVisualFoxPro"}});
  Exec(*c, "CREATE TABLE T (NAME CHAR(5))");
  const auto before = FolderBytes(dir.Path());
  EXPECT_NE(ErrorOf(*c, "ALTER TABLE T ADD ID AUTOINC DEFAULT 3").find("an autoincrement field takes no DEFAULT"),
            std::string::npos);
  EXPECT_EQ(FolderBytes(dir.Path()), before);
}

// A new file a rewrite left beside the table when its process died (the table's, the memo
// file's, the index's) is removed by the next rewrite of that table; one whose process still
// runs, one of another table and other names are left alone. A leftover carrying this
// process's number (the number used again) does not stop the rewrite either.
TEST(DbfWrite, RewritesRemoveTheTemporaryFilesOfDeadProcesses) {
  test::TempDir dir;
  auto c = Connect(dir.Path().string(), {{"DBFFormat", "dfFoxPro2"}});
  Exec(*c, "CREATE TABLE T (NAME CHAR(5), NOTE MEMO)");
  Exec(*c, "CREATE TABLE U (NAME CHAR(5))");
  Exec(*c, "INSERT INTO T VALUES ('a', 'm'), ('b', NULL)");
  Exec(*c, "CREATE INDEX BYNAME ON T (NAME)");
  Exec(*c, "DELETE FROM T WHERE NAME = 'b'");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child), alive = std::to_string(getppid()), self = std::to_string(getpid());
  const std::vector<std::string> gone = {"T.DBF.tmp" + dead,       "T.FPT.tmp" + dead,
                                         "T-new" + dead + ".cdx",   "T-new" + dead + ".cdx.tmp",
                                         "T.DBF.swap.tmp" + dead,  "T.new" + dead + ".DBF",
                                         "T.new" + dead + ".FPT",  "T.DBF.tmp" + self};
  const std::vector<std::string> kept = {"T.DBF.tmp" + alive, "T.DBF.swap.tmp" + alive, "T.new" + alive + ".DBF",
                                         "U.DBF.tmp" + dead, "T.DBF.tmpx1", "T.DBF.bak", "T.newer.DBF"};
  for (const auto& names : {gone, kept})
    for (const std::string& name : names) std::ofstream(dir.File(name)) << "left behind";
  Exec(*c, "PACK T");
  for (const std::string& name : gone) EXPECT_FALSE(fs::exists(dir.File(name))) << name;
  for (const std::string& name : kept) EXPECT_TRUE(fs::exists(dir.File(name))) << name;
  EXPECT_EQ(Rows(*c, "SELECT NAME, NOTE FROM T"), (std::vector<std::vector<std::string>>{{"a", "m"}}));
  EXPECT_EQ(Rows(*c, "SELECT NAME FROM T WHERE NAME = 'a'").size(), 1u);
}

// A dBase IV table and its MDX last changed on an earlier day: after ADD, DROP and ALTER
// COLUMN the table carries today's date, and so does its index, which searches go on using.
TEST(DbfWrite, AlterDatesTheIndexWithTheTable) {
  test::TempDir dir;
  {
    auto c = Connect(dir.Path().string(), {{"DBFFormat", "dfdBaseIV"}});
    Exec(*c, "CREATE TABLE T (NAME CHAR(5), N NUMERIC(4), OTHER CHAR(2))");
    Exec(*c, "INSERT INTO T VALUES ('a', 1, 'x'), ('b', 2, 'y'), ('c', 3, 'z')");
    Exec(*c, "CREATE INDEX BYN ON T (N)");
  }
  auto backdate = [&](const std::string& file, size_t at) {
    std::fstream f(dir.File(file), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(at));
    const char day[3] = {120, 1, 1};  // 2020-01-01
    f.write(day, 3);
  };
  for (const char* sql : {"ALTER TABLE T ADD COLUMN EXTRA CHAR(3)", "ALTER TABLE T DROP COLUMN OTHER",
                          "ALTER TABLE T ALTER COLUMN NAME CHAR(8)"}) {
    SCOPED_TRACE(sql);
    backdate("T.DBF", 1);
    backdate("T.mdx", 44);
    auto c = Connect(dir.Path().string(), {{"DBFFormat", "dfdBaseIV"}});
    Exec(*c, sql);
    EXPECT_EQ(Rows(*c, "SELECT NAME FROM T WHERE N = 2"), (std::vector<std::vector<std::string>>{{"b"}}));
    auto again = Connect(dir.Path().string(), {{"DBFFormat", "dfdBaseIV"}});
    EXPECT_EQ(Rows(*again, "SELECT NAME FROM T WHERE N = 3"), (std::vector<std::vector<std::string>>{{"c"}}));
  }
}

// Type changes of the formats' own types, each value read back as it was (in the new type's
// form); the table of cases is one column of three records each.
TEST(DbfWrite, AlterColumnConvertsEveryType) {
  struct Case {
    const char* format;
    const char* decl;
    const char* values;  // three SQL literals
    const char* type;    // the new type
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"dfVisualFoxPro", "NUMERIC(6)", "7, -12, NULL", "INTEGER", {"7", "-12", "<null>"}},
      {"dfVisualFoxPro", "INTEGER", "7, -2147483648, NULL", "NUMERIC(11)", {"7", "-2147483648", "<null>"}},
      {"dfVisualFoxPro", "DATE", "'2024-02-29', '0001-01-01', NULL", "DATETIME",
       {"2024-02-29 00:00:00", "0001-01-01 00:00:00", "<null>"}},
      {"dfVisualFoxPro", "DATETIME", "'2024-02-29 13:45:10', '1900-01-01 00:00:00', NULL", "CHAR(19)",
       {"2024-02-29 13:45:10", "1900-01-01 00:00:00", "<null>"}},
      {"dfVisualFoxPro", "CURRENCY", "12.3456, '-922337203685477.5808', NULL", "CHAR(21)",
       {"12.3456", "-922337203685477.5808", "<null>"}},
      {"dfVisualFoxPro", "CHAR(5)", "'T', 'false', ''", "LOGICAL", {"true", "false", "<null>"}},
      {"dfVisualFoxPro", "VARCHAR(10)", "'ab', 'abcd', NULL", "CHAR(4)", {"ab", "abcd", "<null>"}},
      {"dfVisualFoxPro", "CHAR(6)", "'ab', 'abcdef', NULL", "VARCHAR(6)", {"ab", "abcdef", "<null>"}},
      {"dfVisualFoxPro", "DOUBLE", "2.5, -3, NULL", "NUMERIC(10,2)", {"2.50", "-3.00", "<null>"}},
      {"dfVisualFoxPro", "MEMO", "'text', 'ü', NULL", "BLOB", {"74657874", "c3bc", "<null>"}},
      {"dfdBaseVII", "INTEGER", "7, -2147483647, NULL", "NUMERIC(11)", {"7", "-2147483647", "<null>"}},
      {"dfdBaseVII", "DATE", "'2024-02-29', '1999-12-31', NULL", "TIMESTAMP",
       {"2024-02-29 00:00:00", "1999-12-31 00:00:00", "<null>"}},
      {"dfdBaseVII", "DOUBLE", "2.5, -0.5, 0", "NUMERIC(5,1)", {"2.5", "-0.5", "0.0"}},
      {"dfdBaseVII", "TIMESTAMP", "'2024-02-29 13:45:10', '1999-12-31 23:59:59', NULL", "CHAR(20)",
       {"2024-02-29 13:45:10", "1999-12-31 23:59:59", ""}},
      {"dfdBaseIV", "FLOAT(12,4)", "3.1416, -100000, NULL", "NUMERIC(12,4)", {"3.1416", "-100000.0000", "<null>"}},
      {"dfdBaseIII", "LOGICAL", "1, 'F', NULL", "CHAR(1)", {"T", "F", ""}},
      {"dfdBaseIII", "NUMERIC(5,1)", "1.5, -2, NULL", "MEMO", {"1.5", "-2.0", "<null>"}},
  };
  for (const Case& k : cases) {
    const std::string what = std::string(k.format) + " " + k.decl + " -> " + k.type;
    SCOPED_TRACE(what);
    test::TempDir dir;
    auto c = Connect(dir.Path().string(), {{"DBFFormat", k.format}});
    Exec(*c, std::string("CREATE TABLE T (K NUMERIC(2), X ") + k.decl + ")");
    const std::string v = k.values;
    std::vector<std::string> literals;
    for (size_t b = 0, depth = 0, i = 0; i <= v.size(); ++i) {
      if (i < v.size() && v[i] == '\'') depth ^= 1;
      if (i == v.size() || (v[i] == ',' && depth == 0)) {
        literals.push_back(Trim(v.substr(b, i - b)));
        b = i + 1;
      }
    }
    for (size_t r = 0; r < literals.size(); ++r)
      Exec(*c, "INSERT INTO T VALUES (" + std::to_string(r) + ", " + literals[r] + ")");
    Exec(*c, std::string("ALTER TABLE T ALTER X ") + k.type);
    std::vector<std::string> got;
    for (const auto& row : Rows(*c, "SELECT X FROM T ORDER BY K")) got.push_back(row[0]);
    EXPECT_EQ(got, k.want);
  }
}

// Visual FoxPro: a NOT NULL field made nullable brings _NullFlags; made NOT NULL again (once no
// record holds NULL) the table's bytes are what they were.
TEST(DbfWrite, AlterColumnNullabilityOnVisualFoxPro) {
  test::TempDir dir;
  auto c = Connect(dir.Path().string(), {{"DBFFormat", "dfVisualFoxPro"}});
  Exec(*c, "CREATE TABLE V (A CHAR(2) NOT NULL, N INTEGER NOT NULL)");
  Exec(*c, "INSERT INTO V VALUES ('x', 1), ('y', 2)");
  const std::string before = test::ReadWholeFile(dir.File("V.DBF"));
  const uint32_t length = TDBFDBase::OpenTable(dir.File("V.DBF"))->RecordLength();
  Exec(*c, "ALTER TABLE V ALTER A CHAR(2) NULL");
  EXPECT_EQ(TDBFDBase::OpenTable(dir.File("V.DBF"))->RecordLength(), length + 1);
  Exec(*c, "UPDATE V SET A = NULL WHERE N = 2");
  EXPECT_EQ(Rows(*c, "SELECT A, N FROM V"), (std::vector<std::vector<std::string>>{{"x", "1"}, {"<null>", "2"}}));
  const auto nullable = FolderBytes(dir.Path());
  EXPECT_NE(ErrorOf(*c, "ALTER TABLE V ALTER A CHAR(2) NOT NULL").find("record 2, field A: the value is NULL"),
            std::string::npos);
  EXPECT_EQ(FolderBytes(dir.Path()), nullable);
  Exec(*c, "UPDATE V SET A = 'y' WHERE N = 2");
  Exec(*c, "ALTER TABLE V ALTER A CHAR(2) NOT NULL");
  EXPECT_EQ(test::ReadWholeFile(dir.File("V.DBF")), before);
}

#ifdef VELTRASTOR_SQL_TOOL
// PACK, ZAP and ALTER killed at many moments: the table is always the old one or the new one.
TEST(DbfWrite, PackZapAndAlterKilledAtAnyMomentLeaveTheOldOrTheNewTable) {
  test::TempDir dir;
  const fs::path original = dir.Path() / "original";
  fs::create_directories(original);
  {
    auto c = Connect(original.string(), {{"DBFFormat", "dfFoxPro2"}});
    Exec(*c, "CREATE TABLE T (NAME CHAR(40), N NUMERIC(10), NOTE MEMO)");
    Exec(*c, "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 60000) "
             "INSERT INTO T SELECT 'name ' || i, i, CASE WHEN i % 100 = 0 THEN 'memo ' || i END FROM k");
    Exec(*c, "DELETE FROM T WHERE N % 3 = 0");
  }
  for (const char* statement : {"PACK T", "ZAP T", "ALTER TABLE T ADD COLUMN EXTRA NUMERIC(5)",
                                "ALTER TABLE T DROP COLUMN NOTE", "ALTER TABLE T ALTER COLUMN NAME CHAR(60)",
                                "ALTER TABLE T ALTER COLUMN NAME MEMO"}) {
    SCOPED_TRACE(statement);
    // The table as the statement leaves it when it runs to its end.
    const fs::path done = dir.Path() / "done";
    fs::remove_all(done);
    fs::copy(original, done);
    const auto whole = test::TimeSqlTool(done, statement);
    ASSERT_GE(whole.count(), 0);
    const std::string before = test::ReadWholeFile((original / "T.DBF").string());
    const std::string after = test::ReadWholeFile((done / "T.DBF").string());
    ASSERT_NE(before, after);
    const fs::path work = dir.Path() / "work";
    test::KillSqlToolAtMoments(original, work, statement, whole, [&] {
      // Opening the table finishes a swap of several files that the kill interrupted.
      auto c = Connect(work.string(), {{"DBFFormat", "dfFoxPro2"}});
      const std::string count = Rows(*c, "SELECT count(*) FROM T")[0][0];
      const std::string now = test::ReadWholeFile((work / "T.DBF").string());
      EXPECT_TRUE(now == before || now == after) << "a table that is neither, " << now.size() << " bytes";
      // Whichever it is, it reads whole.
      EXPECT_EQ(count, now == before ? "40000" : std::string(statement) == "ZAP T" ? "0" : "40000");
      // Every value reads, from the old memo file or the new values appended to it.
      if (std::string(statement).starts_with("ALTER TABLE T ALTER")) {
        EXPECT_EQ(Rows(*c, "SELECT count(*) FROM T WHERE NAME LIKE 'name %'")[0][0], "40000");
      }
    });
  }
}

#endif

#ifdef VELTRASTOR_SQL_TOOL
// The command-line tool, as a user runs it: CREATE TABLE leaves a table behind that the next
// run fills and reads; a statement it cannot carry out ends with status 1.
TEST(DbfWrite, ToolCreatesFillsAndReadsATable) {
  test::TempDir dir;
  const std::string tool = Quote(VELTRASTOR_SQL_TOOL) + " " + Quote(dir.Path().string()) + " ";
  EXPECT_EQ(RunCommand(tool + "'CREATE TABLE W (A CHAR(5), N NUMERIC(5,1))' 2>&1").second, 0);
  EXPECT_TRUE(fs::exists(dir.File("W.DBF")));
  EXPECT_EQ(RunCommand(tool + "\"INSERT INTO W VALUES ('x', 1.5), ('y', -2)\" 2>&1").second, 0);
  auto [out, status] = RunCommand(tool + "'SELECT * FROM W' 2>&1");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "{\"A\":\"x\",\"N\":1.5}\n{\"A\":\"y\",\"N\":-2.0}\n");
  auto [err, errStatus] = RunCommand(tool + "'CREATE VIEW V AS SELECT 1' 2>&1");
  EXPECT_EQ(errStatus, 1);
  EXPECT_NE(err.find("Unexpected token VIEW"), std::string::npos) << err;
}
#endif

}  // namespace
}  // namespace veltrastor
