// The DBF folder as an SQL database: table list, acquiring tables on first use, quoting and
// refusals of names, pushed-down WHERE terms and the local index against SQLite's own
// evaluation, data errors, the catalogue, options and the provider.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "EngineTestSupport.h"
#include "dbf/engine/DBFDatabase.h"
#include "dbf/engine/DBFDirectCommand.h"
#include "dbf/engine/DBFUniProvider.h"
#include "platform/Errors.h"
#include "platform/Text.h"

namespace veltrastor {
namespace {

namespace fs = std::filesystem;

// CUSTOMER.DBF (30 records, 27 live; ID, NAME, CITY, AMOUNT, RATE, BORN, ACTIVE, NOTES) and
// orders.dbf (a second copy of the same table), a memo file notes.dbt and a folder named
// like a table.
class DbfFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    test::CopyTable("tdbf/db4_cp852_mdx", dir_.Path(), "CUSTOMER", true);
    test::CopyTable("tdbf/db4_cp852_mdx", dir_.Path(), "orders");
    fs::copy_file(test::FixturePath("dbf/tdbf/db3_tdbf_ndx.dbt"), dir_.Path() / "notes.dbt");
    fs::create_directory(dir_.Path() / "archive.dbf");
  }
  std::string Folder() const { return dir_.Path().string(); }
  test::TempDir dir_;
};

TEST_F(DbfFolder, ListsDbfFilesOfAnyCaseAsUpperCasedTables) {
  auto c = test::Connect(Folder());
  auto t = c->OpenMetadata("Tables", {});
  std::vector<std::string> names;
  while (t->Next()) {
    names.push_back(t->AsString("TABLE_NAME"));
    EXPECT_EQ(t->AsString("TABLE_CATALOG"), Folder());
    EXPECT_EQ(t->AsString("TABLE_TYPE"), "TABLE");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"CUSTOMER", "ORDERS"}));
  // The error text is the statement, a CRLF, then SQLite's own message, so the memo file notes.dbt
  // never becomes a table NOTES.
  EXPECT_EQ(test::ErrorOf(*c, "SELECT * FROM NOTES"), "SELECT * FROM NOTES\r\nno such table: NOTES");
}

TEST_F(DbfFolder, NamesTablesInEveryWrittenForm) {
  auto c = test::Connect(Folder());
  // Each statement is the first to name its table: the first preparation fails with
  // "no such table:" and is repeated after the table is acquired.
  for (const std::string& from : {std::string("[CUSTOMER]"), std::string("customer"), std::string("`orders`"),
                                  "\"" + Folder() + "\".CUSTOMER", "\"" + Folder() + "/CUSTOMER\"",
                                  "[" + Folder() + "/orders]"}) {
    // The forms are bracketed, lower-case, backquoted, the folder as a quoted schema, folder and
    // name as one quoted identifier, and a bracketed path. All count the 27 live records of the
    // 30, because deleted records are not rows.
    EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM " + from), "27") << from;
  }
  // several tables unknown to SQLite in one statement
  auto c2 = test::Connect(Folder());
  EXPECT_EQ(test::Scalar(*c2, "SELECT count(*) FROM CUSTOMER a JOIN ORDERS b ON a.ID = b.ID"), "27");
}

TEST_F(DbfFolder, RefusesNamesThatLeaveTheFolder) {
  auto c = test::Connect(Folder());
  // The full message is only checked for "../CUSTOMER". For "sub/CUSTOMER" only its tail is
  // checked, since both names are refused for their separator.
  EXPECT_NE(test::ErrorOf(*c, "SELECT * FROM \"../CUSTOMER\"")
                .find("Invalid table name \"../CUSTOMER\": a table name cannot contain a path separator"),
            std::string::npos);
  EXPECT_NE(test::ErrorOf(*c, "SELECT * FROM \"sub/CUSTOMER\"").find("cannot contain a path separator"),
            std::string::npos);
  // The folder plus a trailing "/" leaves an empty table name. This message has no statement
  // prefix, unlike the "no such table:" errors.
  EXPECT_EQ(test::ErrorOf(*c, "SELECT * FROM \"" + Folder() + "/\""), "Table name cannot be empty");
  // The directory archive.dbf matches the .dbf pattern, but it is not acquired as table ARCHIVE.
  EXPECT_EQ(test::ErrorOf(*c, "SELECT * FROM ARCHIVE"), "SELECT * FROM ARCHIVE\r\nno such table: ARCHIVE");
}

TEST(DbfFolderPath, MustExist) {
  TDBFConnection c;
  // The trailing slash is dropped before the message is built, as the expected text shows.
  c.Database = "/nonexistent/folder/";
  try {
    c.Open();
    FAIL() << "opened";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "\"/nonexistent/folder\" is not a valid path");
  }
}

// The folder is the schema name of every statement the engine builds: quotes in it are data.
TEST(DbfFolderPath, QuotesInTheFolderNameAreQuotedAsIdentifiers) {
  test::TempDir dir;
  // A double quote, a single quote and a semicolon in the folder name. Each must reach SQLite as
  // part of one identifier, not as SQL.
  fs::path odd = dir.Path() / "we\"ird 'dir; DROP";
  fs::create_directory(odd);
  test::CopyTable("gdal/gdal_ldid87_latin1", odd, "t1");
  auto c = test::Connect(odd.string());
  EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM t1"), "4");
  // Inside a double-quoted identifier an embedded double quote is written twice. The schema named
  // that way still resolves to the same folder, so T1 counts its 4 records.
  EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM \"" + ReplaceAll(odd.string(), "\"", "\"\"") + "\".T1"), "4");
}

TEST_F(DbfFolder, JoinsTwoTables) {
  auto c = test::Connect(Folder());
  auto rows = test::Rows(*c,
                         "SELECT a.ID, b.NAME FROM CUSTOMER a JOIN ORDERS b ON b.ID = a.ID + 7 "
                         "WHERE a.ID < 990 ORDER BY a.ID");
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) {
    // Each joined row is checked against a one-table lookup of the same offset ID. The join's
    // pairing must agree with what a plain WHERE finds.
    auto name = test::Scalar(*c, "SELECT NAME FROM CUSTOMER WHERE ID = " + r[0] + " + 7");
    EXPECT_EQ(r[1], name);
  }
  // ORDERS is a copy of CUSTOMER, so every non-null NAME matches at least its twin. NULL names
  // match nothing and give one LEFT JOIN row each. The right side rebuilds that count with "+"
  // terms that are not pushed down.
  EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM CUSTOMER a LEFT JOIN ORDERS b ON b.NAME = a.NAME"),
            test::Scalar(*c, "SELECT count(*) FROM (SELECT a.ID FROM CUSTOMER a, ORDERS b WHERE +b.NAME = +a.NAME "
                             "UNION ALL SELECT ID FROM CUSTOMER WHERE NAME IS NULL)"));
}

// Every WHERE term gives the rows SQLite's own evaluation gives over a copy in an ordinary
// table: with the terms pushed down to the table, with the local index, and with the terms
// kept from the table by a unary "+".
TEST_F(DbfFolder, PushedDownTermsSelectWhatSqliteSelects) {
  // The terms mix integer, real, text, date, logical and memo columns. They also cover text
  // literals against numbers, NULL comparisons, values beyond 64-bit range, NOCASE on either side,
  // and AND/OR.
  const char* terms[] = {
      "ID = 993", "ID > 990", "ID <= 972", "ID <> 1000", "ID >= 990.5", "ID < 979.0", "ID = '993'",
      "ID IN (1000, 986, 5)", "ID = NULL", "ID <> NULL", "ID = 1e300", "ID < -9223372036854775807",
      "AMOUNT >= 0", "AMOUNT < -987.6", "AMOUNT = -1234.5", "AMOUNT = -1234.50", "AMOUNT > '0'",
      "RATE = 1", "RATE <= 0.3333",
      "NAME = 'Nowak'", "NAME > 'M'", "NAME < 'Kamińskiz'", "NAME = 5", "NAME <> ''",
      "NAME = 'nowak' COLLATE NOCASE", "NAME COLLATE NOCASE = 'NOWAK'", "CITY = 'Łódź'", "CITY >= 'k'",
      "BORN < '1960-01-01'", "BORN = '1952-02-04'", "BORN > '1955'", "BORN < 1960", "BORN >= '1954-03-07 00:00:00'",
      "ACTIVE = 1", "ACTIVE <> 0", "ACTIVE = 'true'", "NOTES > 'P'",
      "ID > 980 AND NAME < 'N'", "ID = 993 OR ID = 1000",
  };
  // Each index mode repeats every term, so a pushed-down comparison is checked both with and
  // without the local index.
  for (const char* index : {"ikNative", "ikLocal"}) {
    auto c = test::Connect(Folder(), {{"IndexOnReading", index}});
    // The TEMP copy keeps each rowid as rid. SQLite then evaluates every term over an ordinary
    // table, and that result is the expected one.
    c->ExecSQL("CREATE TEMP TABLE copy AS SELECT rowid AS rid, * FROM CUSTOMER");
    for (const char* term : terms) {
      SCOPED_TRACE(std::string(index) + ": " + term);
      auto want = test::Rows(*c, std::string("SELECT rid FROM copy WHERE ") + term + " ORDER BY rid");
      auto got = test::Rows(*c, std::string("SELECT rowid FROM CUSTOMER WHERE ") + term + " ORDER BY rowid");
      EXPECT_EQ(got, want);
      std::string plus = term;
      // Only a column name followed by a space is prefixed. "ID > 980 AND NAME < 'N'" becomes "+ID
      // > 980 AND +NAME < 'N'", and "NAME COLLATE NOCASE = 'NOWAK'" becomes "+NAME COLLATE NOCASE
      // = 'NOWAK'".
      for (const char* col : {"ID", "AMOUNT", "RATE", "NAME", "CITY", "BORN", "ACTIVE", "NOTES"})
        plus = ReplaceAll(plus, std::string(col) + " ", std::string("+") + col + " ");
      // "+x" drops the column's affinity: compare only where that cannot matter
      if (plus.find('\'') == std::string::npos || std::string(term).find("NAME") == 0 ||
          std::string(term).find("CITY") == 0) {
        auto noPush = test::Rows(*c, "SELECT rowid FROM CUSTOMER WHERE " + plus + " ORDER BY rowid");
        EXPECT_EQ(noPush, want) << plus;
      }
    }
  }
}

TEST_F(DbfFolder, LocalIndexFollowsRecordsAppendedToTheFile) {
  auto c = test::Connect(Folder(), {{"IndexOnReading", "ikLocal"}});
  // This first query has the local index built over the file as it is now, with one record of ID
  // 1000.
  EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM CUSTOMER WHERE ID = 1000"), "1");
  // Append a copy of the first record: header count + 1, record before the end marker.
  std::string path = (dir_.Path() / "CUSTOMER.DBF").string();
  std::string bytes = test::ReadWholeFile(path);
  // The header holds the record count in little-endian bytes 4..7, the header length in 8..9 and
  // the record length in 10..11.
  const uint32_t count = uint8_t(bytes[4]) | uint8_t(bytes[5]) << 8 | uint8_t(bytes[6]) << 16 | uint32_t(uint8_t(bytes[7])) << 24;
  const size_t headerLen = uint8_t(bytes[8]) | uint8_t(bytes[9]) << 8;
  const size_t recLen = uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8;
  std::string record = bytes.substr(headerLen, recLen);
  // Offset headerLen + count*recLen is just past the last record. The copy goes in before the end
  // marker, where a reader following the header count will find it.
  bytes.insert(headerLen + count * recLen, record);
  const uint32_t n = count + 1;
  // The new count is written back in the same little-endian order, so the file now claims count +
  // 1 records.
  for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  test::WriteWholeFile(path, bytes);
  // The first record is the live one with ID 1000, so its copy doubles the match. The index must
  // have picked up the grown file without reconnecting.
  EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM CUSTOMER WHERE ID = 1000"), "2");
  // 27 live records plus the appended copy.
  EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM CUSTOMER"), "28");
}

// gdal_ldid201_cp1251: record 3 holds "*****" numbers and a "00000000" date.
class DbfDataErrors : public ::testing::Test {
 protected:
  void SetUp() override { test::CopyTable("gdal/gdal_ldid201_cp1251", dir_.Path(), "G"); }
  test::TempDir dir_;
};

TEST_F(DbfDataErrors, FailTheStatementUnlessIgnored) {
  auto c = test::Connect(dir_.Path().string());
  std::string e = test::ErrorOf(*c, "SELECT * FROM G");
  // Besides the field, the message names the file and the record number, so a bad value can be
  // located.
  EXPECT_NE(e.find("SELECT * FROM G\r\nInvalid data for the field \"AMOUNT\".\r\n"), std::string::npos) << e;
  EXPECT_NE(e.find("G.dbf, record 3"), std::string::npos) << e;
  // count(*) decodes no field, so it never meets the bad values
  EXPECT_EQ(test::Scalar(*c, "SELECT count(*) FROM G"), "4");
  // NAME holds no bad value in record 3, so decoding only NAME also succeeds.
  EXPECT_EQ(test::Scalar(*c, "SELECT count(NAME) FROM G"), "4");
}

TEST_F(DbfDataErrors, ReadAsNullAndCountedWhenIgnored) {
  // Either option turns an undecodable value into NULL instead of failing the statement.
  for (const char* option : {"IgnoreDataErrors", "AllFieldsAsNullable"}) {
    auto c = test::Connect(dir_.Path().string(), {{option, "True"}});
    auto q = c->NewQuery();
    q->SetSQL("SELECT AMOUNT, BORN FROM G WHERE ID = 3");
    q->Open();
    ASSERT_TRUE(q->Next());
    EXPECT_TRUE(q->IsNull(0));
    EXPECT_TRUE(q->IsNull(1));
    EXPECT_FALSE(q->Next());
    // One warning for AMOUNT and one for BORN. The query and the connection both count them.
    EXPECT_EQ(q->WarningCount(), 2u) << option;
    EXPECT_EQ(c->DataWarningCount(), 2u);
    EXPECT_NE(c->DataWarningMessages().at(0).find("Invalid data for the field \"AMOUNT\""), std::string::npos);
    // A NULL date gives eight spaces from DTOS and an empty dashed template from DTOC, not an
    // error.
    EXPECT_EQ(test::Rows(*c, "SELECT DTOS(BORN), DTOC(BORN) FROM G WHERE ID = 3"),
              (std::vector<std::vector<std::string>>{{"        ", "    -  -  "}}));
  }
}

TEST_F(DbfFolder, CatalogueKindsWithRestrictionsAndColumns) {
  auto c = test::Connect(Folder());
  // The spaces and lower case in " customer " still match CUSTOMER. An empty COLUMN_NAME restricts
  // nothing.
  auto cols = c->OpenMetadata("Columns", {{"TABLE_NAME", " customer "}, {"COLUMN_NAME", ""}});
  std::vector<std::string> got;
  while (cols->Next()) {
    std::string line;
    for (const char* k : {"TABLE_NAME", "COLUMN_NAME", "POSITION", "DATA_TYPE", "DATA_LENGTH", "DATA_PRECISION",
                          "DATA_SCALE", "NULLABLE"})
      line += (cols->IsNull(cols->FieldIndex(k)) ? "-" : cols->AsString(k)) + " ";
    got.push_back(line);
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "CUSTOMER ID 1 BIGINT 8 - - 1 ", "CUSTOMER NAME 2 VARCHAR 30 - - 0 ",
                     "CUSTOMER CITY 3 VARCHAR 20 - - 0 ", "CUSTOMER AMOUNT 4 NUMERIC - 12 2 1 ",
                     "CUSTOMER RATE 5 NUMERIC - 12 4 1 ", "CUSTOMER BORN 6 DATE 8 - - 1 ",
                     "CUSTOMER ACTIVE 7 BOOLEAN 1 - - 1 ", "CUSTOMER NOTES 8 TEXT 10 - - 1 "}));

  // "born" matches BORN, so the COLUMN_NAME restriction is compared without regard to case.
  auto one = c->OpenMetadata("Columns", {{"TABLE_NAME", "ORDERS"}, {"COLUMN_NAME", "born"}});
  ASSERT_TRUE(one->Next());
  EXPECT_EQ(one->AsString("COLUMN_NAME"), "BORN");
  EXPECT_FALSE(one->Next());

  auto kinds = c->OpenMetadata("MetaDataKinds", {});
  int n = 0;
  while (kinds->Next()) ++n;
  EXPECT_EQ(n, 8);
  auto restr = c->OpenMetadata("Restrictions", {{"METADATA_NAME", "constraints"}});
  std::vector<std::string> names;
  while (restr->Next()) names.push_back(restr->AsString("RESTRICTION_NAME"));
  EXPECT_EQ(names, (std::vector<std::string>{"TABLE_NAME", "CONSTRAINT_NAME", "CONSTRAINT_TYPE"}));
  // Asking for the indexes of CUSTOMER yields no rows.
  EXPECT_FALSE(c->OpenMetadata("Indexes", {{"TABLE_NAME", "CUSTOMER"}})->Next());

  try {
    c->OpenMetadata("Procedures", {});
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Unsupported metadata kind");
  }
  // the data-access layer's column set, and REQUIRED of the DBF kind last
  auto dac = c->OpenMetadata(TDacMetaKind::Columns, {{"TABLE_NAME", "CUSTOMER"}, {"TABLE_SCHEMA", "x"}});
  ASSERT_EQ(dac->FieldCount(), 11);
  EXPECT_EQ(dac->Field(0).Name, "TABLE_SCHEMA");
  EXPECT_EQ(dac->Field(10).Name, "REQUIRED");
  ASSERT_TRUE(dac->Next());
  EXPECT_EQ(dac->AsString("COLUMN_NAME"), "ID");
}

TEST_F(DbfFolder, IdentifierCaseAppliesToReportedNames) {
  // icLower changes only the reported names. The statement below still names CUSTOMER in upper
  // case and the restriction uses "Customer".
  auto c = test::Connect(Folder(), {{"IdentifierCase", "icLower"}});
  auto t = c->OpenMetadata("Tables", {{"TABLE_NAME", "Customer"}});
  ASSERT_TRUE(t->Next());
  EXPECT_EQ(t->AsString("TABLE_NAME"), "customer");
  auto q = c->NewQuery();
  q->SetSQL("SELECT * FROM CUSTOMER");
  q->Open();
  EXPECT_EQ(q->Field(0).Name, "id");
  // The fourth field, AMOUNT, is reported with the same scale of 2 that the catalogue gives.
  EXPECT_EQ(q->Field(3).DataType, TDacDataType::Decimal);
  EXPECT_EQ(q->Field(3).Scale, 2);
}

TEST(DbfOptions, RejectUnknownValuesByName) {
  test::TempDir dir;
  const std::pair<const char*, const char*> bad[] = {
      {"DBFFormat", "dfParadox"}, {"CodePage", "dpKlingon"}, {"IndexOnReading", "ikMaybe"},
      {"IgnoreDataErrors", "perhaps"}, {"IdentifierCase", "icShouting"}};
  for (auto [name, value] : bad) {
    try {
      test::Connect(dir.Path().string(), {{name, value}});
      ADD_FAILURE() << name;
    } catch (const Error& e) {
      // The message quotes both the refused value and the option's name, so a bad option can be
      // found in a long connection string.
      EXPECT_EQ(std::string(e.what()), std::string("Invalid value \"") + value +
                                           "\" for the DBF connection option \"" + name + "\"");
    }
  }
  // names with and without their prefix
  test::CopyTable("dbffile/dbffile_db3_cp1251_noldid", dir.Path(), "R");
  // The dp prefix may be left off, and "dBaseIII" without its df prefix is also accepted.
  for (const char* cp : {"dpCyrillicANSI", "CyrillicANSI"}) {
    auto c = test::Connect(dir.Path().string(), {{"CodePage", cp}, {"DBFFormat", "dBaseIII"}});
    EXPECT_EQ(c->Options().codePage, TDBFCodePage::dpCyrillicANSI);
    EXPECT_EQ(c->Options().format, TDBFFormat::dfdBaseIII);
  }
}

TEST(DbfProvider, MakesDbfConnectionsByName) {
  // Registration comes first, so that the name "DBF" is known to CreateDacConnection.
  RegisterDbfEngineClasses();
  auto c = CreateDacConnection("DBF");
  EXPECT_NE(dynamic_cast<TDBFConnection*>(c.get()), nullptr);
  EXPECT_EQ(c->ProviderName(), "DBF");
  // A single quote is doubled, as SQL string literals require.
  EXPECT_EQ(c->EscapeString("it's"), "it''s");
}

TEST_F(DbfFolder, ParametersAreBoundByName) {
  auto c = test::Connect(Folder());
  auto q = c->NewQuery();
  q->SetSQL("SELECT NAME FROM CUSTOMER WHERE ID = :id AND NAME <> :name");
  // The key "ID" differs in case from ":id" in the text, yet binds, so parameter names are matched
  // without regard to case.
  q->Params()["ID"] = TDacValue::Int(1000);
  q->Params()["name"] = TDacValue::Text("x");
  q->Open();
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->AsString(0), "Nowak");
}

// The text of a real: the shortest form that reads back as the value, padded to the column's
// decimals; decimals of the scale written from their integer, the others (more places than the
// scale, beyond 15 digits, -0) through the general form.
TEST(DbfValueText, RealsAreTheirShortestFormPaddedToTheScale) {
  EXPECT_EQ(FormatReal(-9320.21, 2), "-9320.21");
  EXPECT_EQ(FormatReal(62.3259, 4), "62.3259");
  // Fewer places than the scale are padded with zeros, so 1.5 at scale 4 gives 1.5000.
  EXPECT_EQ(FormatReal(1.5, 4), "1.5000");
  EXPECT_EQ(FormatReal(0.05, 2), "0.05");
  EXPECT_EQ(FormatReal(-0.05, 3), "-0.050");
  EXPECT_EQ(FormatReal(0.0, 2), "0.00");
  EXPECT_EQ(FormatReal(-0.0, 2), "-0.00");
  EXPECT_EQ(FormatReal(12.0, 0), "12");
  EXPECT_EQ(FormatReal(-7.0, 1), "-7.0");
  // 1.005 needs three places, more than the scale of 2. It is written in full through the general
  // form, not rounded to 1.01 or 1.00.
  EXPECT_EQ(FormatReal(1.005, 2), "1.005");
  // 0.1 + 0.2 is not exactly 0.3. Its shortest text that reads back as the same double has
  // seventeen significant digits.
  EXPECT_EQ(FormatReal(0.1 + 0.2, 1), "0.30000000000000004");
  EXPECT_EQ(FormatReal(999999999999999.0, 0), "999999999999999");
  // 1e15 has sixteen digits, past the fifteen that the integer path takes, yet it is still padded
  // to the scale.
  EXPECT_EQ(FormatReal(1e15, 2), "1000000000000000.00");
  EXPECT_EQ(FormatReal(123456789012.3456, 4), "123456789012.3456");
  // Small magnitudes stay in plain decimal notation, while 1e21 below switches to an exponent.
  EXPECT_EQ(FormatReal(1e-7, 2), "0.0000001");
  // A negative scale means no padding, just the shortest form.
  EXPECT_EQ(FormatReal(2.5, -1), "2.5");
  EXPECT_EQ(FormatReal(1e21, 2), "1e+21");
  EXPECT_EQ(FormatReal(std::nan(""), 2), "NaN");
  EXPECT_EQ(FormatReal(-HUGE_VAL, 2), "-Infinity");
  std::string reused = "a longer text left from an earlier row";
  // The whole earlier content is replaced, not just as many characters as the new text needs.
  AssignReal(reused, 3.25, 2);
  EXPECT_EQ(reused, "3.25");
}

}  // namespace
}  // namespace veltrastor
