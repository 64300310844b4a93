// The plain session models: convert types, rows selection, misc options, reading the convert
// type of a file, and multi-line texts in one ini value.
#include <gtest/gtest.h>

#include "platform/MyIniFile.h"
#include "session/ConvertOptions.h"
#include "session/ConvertTypeOptions.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

TEST(ConvertTypeOptions, SplitsTheNameAtItsFirstTo) {
  struct Case {
    const char* name;
    const char* source;
    const char* dest;
    bool oneToOne, nToOne, nToN;
  } cases[] = {
      {"TableToTable", "Table", "Table", true, false, false},
      {"QueryToTable", "Query", "Table", true, false, false},
      {"TableSetToTable", "TableSet", "Table", false, true, false},
      {"TableSetToTableSet", "TableSet", "TableSet", false, false, true},
  };
  for (const auto& c : cases) {
    TConvertTypeOptions t(c.name);
    EXPECT_EQ(t.SourceType, c.source);
    EXPECT_EQ(t.DestType, c.dest);
    EXPECT_EQ(t.IsOneToOne(), c.oneToOne) << c.name;
    EXPECT_EQ(t.IsNToOne(), c.nToOne) << c.name;
    EXPECT_EQ(t.IsNToN(), c.nToN) << c.name;
  }
  EXPECT_EQ(TConvertTypeOptions::ItemsWord("TableSet"), "tables");
  EXPECT_EQ(TConvertTypeOptions::ItemsWord("Table"), "files");
  TConvertTypeOptions partial;
  partial.ConvertType = "QueryToTable";
  auto copy = partial.Copy();
  EXPECT_EQ(copy->SourceType, "Query");
  EXPECT_EQ(copy->Describe(), "ConvertType: QueryToTable, SourceType: Query, DestType: Table, SourceStoreType: ");
}

TEST(ReadConvertType, FindsTheSectionByContent) {
  test::TempDir dir;
  std::string f = dir.File("x.txt");
  test::WriteWholeFile(f, "[Other]\r\na=1\r\n[IMPORT]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\n");
  auto t = ReadConvertType(f);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->ConvertType, "TableToTable");
  EXPECT_EQ(FindSessionSection(f), "Import");
  test::WriteWholeFile(f, "[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\n");
  EXPECT_FALSE(ReadConvertType(f).has_value());  // no target type
  test::WriteWholeFile(f, "[Settings]\r\nSourceType=Table\r\nDestType=Table\r\n");
  EXPECT_FALSE(ReadConvertType(f).has_value());
  EXPECT_FALSE(ReadConvertType(dir.File("missing.uld")).has_value());
}

TEST(SessionModels, RowsAndMiscRoundTripAndCompare) {
  test::TempDir dir;
  std::string f = dir.File("s.uld");
  TConvertRowsSelectOptions rows;
  rows.LoadRowsType = "Part";
  rows.LoadRows = 5;
  rows.SkipRows = 10;
  TConvertMiscOptions misc;
  misc.ErrorsToAllow = 3;
  misc.LogFile = "/var/log/my runs/a=b.log";
  rows.SaveToFile(f, "Load");
  misc.SaveToFile(f, "Load");
  TConvertRowsSelectOptions rows2;
  TConvertMiscOptions misc2;
  rows2.LoadFromFile(f, "Load");
  misc2.LoadFromFile(f, "Load");
  EXPECT_TRUE(rows.SameAs(rows2));
  EXPECT_TRUE(misc.SameAs(misc2));
  EXPECT_TRUE(rows2.LimitsRows());
  rows2.SkipRows = 11;
  EXPECT_FALSE(rows.SameAs(rows2));
  EXPECT_FALSE(rows.SameAs(misc));
  TConvertMiscOptions absent;
  absent.LoadFromFile(dir.File("empty.uld"), "Load");
  EXPECT_EQ(absent.ErrorsToAllow, 50);
}

TEST(LineBreaks, EveryKindRoundTripsThroughOneIniValue) {
  test::TempDir dir;
  std::string f = dir.File("q.ulq");
  std::string sql = "select a,\r\n  b\nfrom t\rwhere x = '=';";
  {
    TMyIniFile ini(f);
    ini.WriteString("Load", "Sql", EncodeLineBreaks(sql));
  }
  EXPECT_EQ(DecodeLineBreaks(TMyIniFile(f).ReadString("Load", "Sql", "")), sql);
  EXPECT_EQ(DecodeLineBreaks("a{<br>}b"), "a\r\nb");  // files of older versions
}

}  // namespace
}  // namespace veltrastor
