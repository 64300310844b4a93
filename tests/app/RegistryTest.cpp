// Classes are created by qualified name; per-kind names are composed from kind and role.
#include <gtest/gtest.h>

#include "app/Log.h"
#include "app/MemoryLogAppender.h"
#include "app/RttiUtil.h"
#include "platform/Errors.h"

namespace veltrastor {
namespace {

// Checks the name-based class registry and the helpers that compose class names per database kind.
// NormalizeDBKind maps a database name to a kind token, and QualifiedClassName builds
// "U<kind><role>.T<kind><role>" from it. ProviderNameOf and ExpandKindAbbreviation map between
// tokens, display names and short forms. TRttiUtil creates objects from a registered qualified
// name, and CreateAs checks the result against a base class name. The three local classes supply a
// helper hierarchy plus an unrelated TObject subclass for the failing cast.
class TDBHelper : public TObject {};
class TTestKindDBHelper : public TDBHelper {};
class TNotAHelper : public TObject {};

TEST(ClassNames, NormalizeDBKind) {
  const std::pair<const char*, const char*> cases[] = {
      {"Microsoft SQL Server", "MsSql"}, {"MySQL", "Mysql"},     {"mysql", "Mysql"},
      {"PostgreSQL", "Postgres"},        {"SQLite", "Sqlite"},   {"DBF", "DBF"},
      {"Dbf", "DBF"},                    {"Oracle", "Oracle"},   {"", ""},
      {"postgres over mysql", "Postgres"},  // the first word in the fixed order wins
  };
  // Matching ignores case and finds the kind word inside longer text, and empty input stays empty.
  for (const auto& [in, out] : cases) EXPECT_EQ(NormalizeDBKind(in), out) << in;
}

TEST(ClassNames, QualifiedNamesAndProviders) {
  // The kind is normalized first, so "Dbf" yields "DBF" in both parts of the name.
  EXPECT_EQ(QualifiedClassName("Dbf", "DBHelper"), "UDBFDBHelper.TDBFDBHelper");
  EXPECT_EQ(QualifiedClassName("MySQL", "DBLogonOption"), "UMysqlDBLogonOption.TMysqlDBLogonOption");
  EXPECT_EQ(ProviderNameOf("Mysql"), "MySQL");
  EXPECT_EQ(ProviderNameOf("MsSql"), "SQL Server");
  EXPECT_EQ(ProviderNameOf("Postgres"), "PostgreSQL");
  EXPECT_EQ(ProviderNameOf("Sqlite"), "SQLite");
  EXPECT_EQ(ProviderNameOf("DBF"), "DBF");
  EXPECT_EQ(ProviderNameOf("mysql"), "mysql");  // exact comparison
  const std::pair<const char*, const char*> abbreviations[] = {
      {"My", "Mysql"}, {"Ora", "Oracle"}, {"PG", "Postgres"}, {"Sql", "MsSql"},
      {"Mdb", "Access"}, {"my", "my"}, {"Dbf", "Dbf"}};
  // Only the exact short forms expand; "my" and "Dbf" come back unchanged.
  for (const auto& [in, out] : abbreviations) EXPECT_EQ(ExpandKindAbbreviation(in), out) << in;
}

TEST(RttiUtil, CreatesRegisteredClassesAndChecksTheirType) {
  TRttiUtil::RegisterClass<TTestKindDBHelper>("UTestKindDBHelper.TTestKindDBHelper");
  // Registering the same name again raises nothing.
  TRttiUtil::RegisterClass<TTestKindDBHelper>("UTestKindDBHelper.TTestKindDBHelper");  // harmless
  TRttiUtil::RegisterClass<TNotAHelper>("UNotAHelper.TNotAHelper");
  auto helper = TRttiUtil::CreateAs<TDBHelper>("UTestKindDBHelper.TTestKindDBHelper", "TDBHelper");
  ASSERT_TRUE(helper);
  // ClassName gives the plain class name without its unit prefix.
  EXPECT_EQ(helper->ClassName(), "TTestKindDBHelper");
  try {
    TRttiUtil::CreateAs<TDBHelper>("UNotAHelper.TNotAHelper", "TDBHelper");
    FAIL();
  } catch (const CastError& e) {
    // The message names the static type, the wanted base and the real class.
    EXPECT_STREQ(e.what(), "Cast Error: TObject to TDBHelper, Real type: TNotAHelper");
  }
}

TEST(RttiUtil, UnknownNamesAreLoggedAndRaised) {
  TMemoryLogAppender seen;
  seen.SetErrorLevel();
  // The appender lives on this test's stack, so it is removed from the global logger before the
  // test ends and is not used after destruction.
  TLog::Global().AddAppender(&seen);
  try {
    TRttiUtil::CreateObject("UNope.TNope");
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Can not find class type: UNope.TNope");
  }
  TLog::Global().RemoveAppender(&seen);
  EXPECT_NE(seen.GetText().find("[error]\tCan not find class type: UNope.TNope"), std::string::npos);
}

}  // namespace
}  // namespace veltrastor
