// The DBF kind's logon settings and SQL helper, through the class registry as the framework
// reaches them.
#include <gtest/gtest.h>

#include "app/RttiUtil.h"
#include "dac/DacConnection.h"
#include "db/DBDictionary.h"
#include "db/DBHelper.h"
#include "db/DBLogonOption.h"
#include "dbf/engine/DBFConnection.h"
#include "dbf/source/DBFClassInit.h"
#include "dbf/source/DBFDBHelper.h"
#include "dbf/source/DBFDBLogonOption.h"
#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

std::unique_ptr<TDBFDBLogonOption> NewOption() {
  RegisterDbfDBClasses();
  auto o = TRttiUtil::CreateAs<TDBLogonOption>(QualifiedClassName("Dbf", "DBLogonOption"), "TDBLogonOption");
  auto* dbf = dynamic_cast<TDBFDBLogonOption*>(o.release());
  return std::unique_ptr<TDBFDBLogonOption>(dbf);
}

// Validate checks in order: an empty Database, then a path that does not exist, then succeeds on
// an existing directory; ErrorMessage holds the text of the first check that failed, with the path
// quoted into the second message.
TEST(DBFLogonOption, ValidatesTheFolder) {
  auto o = NewOption();
  ASSERT_TRUE(o);
  EXPECT_FALSE(o->Validate());
  EXPECT_EQ(o->ErrorMessage, "Please choose DBF path.");
  o->Database = "/no/such/folder";
  EXPECT_FALSE(o->Validate());
  EXPECT_EQ(o->ErrorMessage, "Path /no/such/folder not exists.");
  test::TempDir dir;
  o->Database = dir.Path().string();
  EXPECT_TRUE(o->Validate());
}

TEST(DBFLogonOption, AnIniSectionWithoutAFormatReadsAsAuto) {
  test::TempDir dir;
  std::string file = dir.File("s.uld");
  // The section ends lines with CRLF and has no format key, so LoadFromIni must fall back to
  // dfAuto; the save and reload below then show the changed format round-trips while Username
  // survives untouched.
  test::WriteWholeFile(file, "[SourceDB]\r\nDatabase=/data/dbf\r\nUsername=u\r\n");
  auto o = NewOption();
  o->LoadFromIni(file, "SourceDB");
  EXPECT_EQ(o->Database, "/data/dbf");
  EXPECT_EQ(o->DBFFormat, "dfAuto");
  o->DBFFormat = "dfFoxPro2";
  o->SaveToIni(file, "SourceDB");
  auto back = NewOption();
  back->LoadFromIni(file, "SourceDB");
  EXPECT_EQ(back->DBFFormat, "dfFoxPro2");
  EXPECT_EQ(back->Username, "u");
}

TEST(DBFLogonOption, CommandLineParametersBothWays) {
  auto o = NewOption();
  // Names are matched without regard to case (DBF_FORMAT), values are trimmed (" /data " becomes
  // "/data") and "TRUE" is stored as "true"; the password is taken from the environment variable,
  // not from the list.
  StringList params(std::vector<std::string>{"dbf_database= /data ", "DBF_FORMAT=dfClipper", "dbf_unicode=TRUE"});
  test::ScopedEnv env(kDbfPasswordEnv, "from-env");
  o->LoadFromParams(params);
  EXPECT_EQ(o->Database, "/data");
  EXPECT_EQ(o->DBFFormat, "dfClipper");
  EXPECT_EQ(o->UseUnicode, "true");
  EXPECT_EQ(o->Password, "from-env");
  // Cleared so the expected command line holds an empty password instead of the value taken from
  // the environment.
  o->Password.clear();
  EXPECT_EQ(o->GetCmdLineParams(),
            " dbf_username=\"\" dbf_password=\"\" dbf_database=\"/data\" dbf_format=\"dfClipper\" dbf_unicode=\"true\"");
  StringList none;
  // An empty list resets every field to its default (UseUnicode "False", format dfAuto) instead of
  // keeping the values loaded before.
  o->LoadFromParams(none);
  EXPECT_EQ(o->UseUnicode, "False");
  EXPECT_EQ(o->DBFFormat, "dfAuto");
  // dbf_codepage= gives the code page every table is read in, and reaches the connection.
  StringList cp(std::vector<std::string>{"dbf_database=/data", "dbf_codepage= 1251 "});
  o->LoadFromParams(cp);
  EXPECT_EQ(o->CodePage, "1251");
  o->Password.clear();
  // dbf_codepage is written only once a code page is set, and comes after dbf_unicode.
  EXPECT_EQ(o->GetCmdLineParams(), " dbf_username=\"\" dbf_password=\"\" dbf_database=\"/data\" dbf_format=\"dfAuto\" "
                                   "dbf_unicode=\"False\" dbf_codepage=\"1251\"");
  TDBFConnection c;
  o->ApplyToConnection(c);
  EXPECT_EQ(c.Option("CodePage"), "1251");
  o->Database = test::FixturePath("dbf/tdbf");
  c.Database = o->Database;
  c.Open();
  // Opening on the fixture folder turns the numeric page 1251 into the engine's dpCyrillicANSI.
  EXPECT_EQ(c.Options().codePage, TDBFCodePage::dpCyrillicANSI);
  // The engine's ANSI page option: a code page, or refused by name.
  c.SetOption("AnsiCodePage", "cp866");
  c.Open();
  EXPECT_EQ(c.Options().ansiCodePage, 866);
  EXPECT_EQ(c.Options().ReadOptions().ansiCodePage, 866);
  c.SetOption("AnsiCodePage", "utf-8");
  // SetOption accepts any text; the name is refused only when Open parses it, which is why the
  // throw is expected from Open.
  EXPECT_THROW(c.Open(), Error);
}

TEST(DBFDBHelper, QuotesInBracketsAndRewritesTypesPerFormat) {
  RegisterDbfDBClasses();
  // The class is made by kind name and used through the base TDBHelper, as the framework would.
  auto h = TRttiUtil::CreateAs<TDBHelper>(QualifiedClassName("DBF", "DBHelper"), "TDBHelper");
  EXPECT_EQ(h->QuoteName("CUSTOMER"), "[CUSTOMER]");
  EXPECT_EQ(h->QuoteName("[X]"), "[X]");
  EXPECT_EQ(h->LimitSql("select * from [T]", 10), "select * from [T]");
  EXPECT_EQ(h->BlobTypeName(), "General");
  EXPECT_EQ(h->LongTextTypeName(), "Memo");
  struct Case {
    const char* type;
    const char* format;
    const char* expected;
  } cases[] = {
      {"varchar(255)", "dfdBaseIII", "char(254)"}, {"VarChar(40)", "dfFoxPro2", "char(40)"},
      {"datetime", "dfdBaseIV", "date"},           {"Integer", "dfClipper", "numeric"},
      {"double", "dfdBaseIII", "numeric"},          {"float", "", "numeric"},
      {"Memo", "dfdBaseIII", "Memo"},               {"varchar(40)", "dfVisualFoxPro", "varchar(40)"},
      {"datetime", "dfAuto", "datetime"},
  };
  // Older formats turn varchar into char capped at 254 (255 gives 254, 40 stays 40), datetime into
  // date and integer, double and float into numeric; an empty format behaves like them, while
  // dfVisualFoxPro and dfAuto keep the type as given.
  for (const auto& c : cases) EXPECT_EQ(AdjustDBFColumnType(c.type, c.format), c.expected) << c.type << " " << c.format;
}

}  // namespace
}  // namespace veltrastor

namespace veltrastor {
namespace {

// The framework reaches a DBF folder only through the registry: connection, dictionary and
// helper made by kind, over the sample folder.
TEST(DBFSource, CatalogueAndReadingThroughTheRegistry) {
  RegisterDbfDBClasses();
  auto option = NewOption();
  option->Database = std::string(VELTRASTOR_SOURCE_DIR) + "/examples/dbf";
  auto conn = CreateDacConnection("DBF");
  option->ApplyToConnection(*conn);
  conn->Open();
  // The dictionary class is found by the connection's own ProviderName, so the same lookup serves
  // any kind.
  auto dict = TRttiUtil::CreateAs<TDBDictionary>(QualifiedClassName(conn->ProviderName(), "DBDictionary"),
                                                 "TDBDictionary");
  dict->SetConnection(conn.get());
  StringList tables = dict->GetTableNames("");
  EXPECT_EQ(tables.Items(), (std::vector<std::string>{"CUSTOMER", "ORDERS", "PRODUCTS", "SUPPLIER"}));
  EXPECT_TRUE(dict->GetSchemaNames().Empty());
  // The drop statement leaves the name bare, while the select below brackets it.
  EXPECT_EQ(dict->GetDropTableSql("", "ORDERS"), "drop table ORDERS");
  StringList types = dict->GetDBFieldTypes("", "CUSTOMER");
  EXPECT_EQ(types.Name(0), "CUSTID");
  EXPECT_EQ(dict->GetSelectAllSql("", "CUSTOMER"), "select * from [CUSTOMER]");
}

}  // namespace
}  // namespace veltrastor
