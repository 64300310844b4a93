// A DBF logon may name the code page its tables are read in, for tables whose header does not
// say it: the setting is kept with the recent connection and in session files, and reaches
// the engine.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/RttiUtil.h"
#include "dac/DacConnection.h"
#include "dbf/source/DBFClassInit.h"
#include "dbf/source/DBFDBLogonOption.h"
#include "platform/MyIniFile.h"
#include "platform/SettingsStore.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

TEST(DBFLogonOption, ForcedCodePageIsStoredAndReadsATableThatDoesNotNameItsOwn) {
  RegisterDbfDBClasses();
  test::TempDir dir;
  std::filesystem::create_directories(dir.Path() / "tables");
  std::filesystem::copy_file(test::FixturePath("dbf/dbffile/dbffile_db3_cp1251_noldid.dbf"),
                             dir.Path() / "tables" / "people.dbf");
  TSettingsStore store(dir.File("settings.ini"));
  TDBFDBLogonOption o;
  o.SetSettingsStore(&store);
  o.Database = (dir.Path() / "tables").string();
  EXPECT_EQ(o.CodePage, "");  // each table's own by default

  // Default: nothing forced, nothing written to a session file.
  const std::string file = dir.File("s.uld");
  o.SaveToIni(file, "SourceDB");
  EXPECT_EQ(test::ReadWholeFile(file).find("CodePage"), std::string::npos);
  auto c = CreateDacConnection("DBF");
  o.ApplyToConnection(*c);
  EXPECT_EQ(c->Option("CodePage"), "");

  o.CodePage = "dpCyrillicANSI";
  o.SaveToIni(file, "SourceDB");
  o.SaveToRegistry("people");
  TDBFDBLogonOption fromIni, fromStore;
  fromIni.LoadFromIni(file, "SourceDB");
  fromStore.SetSettingsStore(&store);
  fromStore.LoadFromRegistry("people");
  EXPECT_EQ(fromIni.CodePage, "dpCyrillicANSI");
  EXPECT_EQ(fromStore.CodePage, "dpCyrillicANSI");
  EXPECT_NE(o.GetDescription().find(", CodePage: dpCyrillicANSI"), std::string::npos);

  fromStore.ApplyToConnection(*c);
  c->Open();
  auto q = c->NewQuery();
  q->SetSQL("select FIO from people");
  q->Open();
  ASSERT_TRUE(q->Next());
  EXPECT_EQ(q->AsString(0), "Иванов Иван Иванович");  // as the independent readers decoded it
  q->Close();
  TDBFDBLogonOption back;
  back.ReadFromConnection(*c);
  EXPECT_EQ(back.CodePage, "dpCyrillicANSI");
}

}  // namespace
}  // namespace veltrastor
