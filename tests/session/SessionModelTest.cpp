// The plain session models: convert types, rows selection, misc options, reading the convert
// type of a file, and multi-line texts in one ini value.
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "session/ConvertOptions.h"
#include "session/ConvertSession.h"
#include "session/ConvertTypeOptions.h"
#include "session/DestOptions.h"
#include "session/ItemMapOptions.h"
#include "session/SessionObjectFactory.h"
#include "session/SetOptions.h"
#include "session/SourceOptions.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

// The name is split at its first "To". "TableSetToTableSet" gives TableSet on both sides, and the
// pair decides which single kind of session it is.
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
  // ItemsWord gives the word used for the items of a source type.
  EXPECT_EQ(TConvertTypeOptions::ItemsWord("TableSet"), "tables");
  EXPECT_EQ(TConvertTypeOptions::ItemsWord("Table"), "files");
  // Only ConvertType is set here. Copy derives SourceType "Query" and DestType "Table" from it,
  // and Describe shows SourceStoreType as empty.
  TConvertTypeOptions partial;
  partial.ConvertType = "QueryToTable";
  auto copy = partial.Copy();
  EXPECT_EQ(copy->SourceType, "Query");
  EXPECT_EQ(copy->Describe(), "ConvertType: QueryToTable, SourceType: Query, DestType: Table, SourceStoreType: ");
}

TEST(ReadConvertType, FindsTheSectionByContent) {
  test::TempDir dir;
  std::string f = dir.File("x.txt");
  // The section is found by its convert keys, not by its name, and is reported as "Import"
  // although the file writes "[IMPORT]".
  test::WriteWholeFile(f, "[Other]\r\na=1\r\n[IMPORT]\r\nConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\n");
  auto t = ReadConvertType(f);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->ConvertType, "TableToTable");
  EXPECT_EQ(FindSessionSection(f), "Import");
  test::WriteWholeFile(f, "[Load]\r\nConvertType=TableToTable\r\nSourceType=Table\r\n");
  // A type is found only when all three keys are present.
  EXPECT_FALSE(ReadConvertType(f).has_value());  // no target type
  test::WriteWholeFile(f, "[Settings]\r\nSourceType=Table\r\nDestType=Table\r\n");
  EXPECT_FALSE(ReadConvertType(f).has_value());
  // A missing file gives an empty result, not an exception.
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
  // A path with spaces and '=' must come back unchanged.
  misc.LogFile = "/var/log/my runs/a=b.log";
  misc.ParallelItems = 3;
  rows.SaveToFile(f, "Load");
  misc.SaveToFile(f, "Load");
  TConvertRowsSelectOptions rows2;
  TConvertMiscOptions misc2;
  rows2.LoadFromFile(f, "Load");
  misc2.LoadFromFile(f, "Load");
  EXPECT_TRUE(rows.SameAs(rows2));
  EXPECT_TRUE(misc.SameAs(misc2));
  // LoadRowsType "Part" makes the options limit rows.
  EXPECT_TRUE(rows2.LimitsRows());
  rows2.SkipRows = 11;
  EXPECT_FALSE(rows.SameAs(rows2));
  // Options of different kinds never compare equal.
  EXPECT_FALSE(rows.SameAs(misc));
  TConvertMiscOptions absent;
  absent.LoadFromFile(dir.File("empty.uld"), "Load");
  // With no keys in the file, ErrorsToAllow defaults to 50.
  EXPECT_EQ(absent.ErrorsToAllow, 50);
  // No ParallelItems of its own: config.ini's or the default (the cores, at most 4).
  EXPECT_EQ(misc2.EffectiveParallelItems(), 3);
  EXPECT_EQ(absent.ParallelItems, 0);
  EXPECT_GE(absent.EffectiveParallelItems(), 1);
  EXPECT_LE(absent.EffectiveParallelItems(), 4);
  // A value of 0 is not written, so a saved file leaves the count to the configuration or the
  // default.
  misc2.ParallelItems = 0;  // saved without the key
  misc2.SaveToFile(f, "Load");
  EXPECT_EQ(TMyIniFile(f).ReadString("Load", "ParallelItems", "absent"), "absent");
}

// Every value a session file holds is checked when the file is read: a value that does not fit
// its key stops the load with the key, the value and the file, before anything runs.
TEST(SessionModels, ValuesThatDoNotFitTheirKeyAreLoadErrors) {
  // The classes are registered before the factory reads any file.
  RegisterSessionClasses();
  TOstrevinSessionObjectFactory factory;
  test::TempDir dir;
  const std::string uld = "ConvertType=TableToTable\r\nSourceType=Table\r\nDestType=Table\r\n";
  const std::string ula = "ConvertType=TableSetToTableSet\r\nSourceType=TableSet\r\nDestType=TableSet\r\n";
  const std::string whole = "a whole number from 0 to 9223372036854775806";
  struct Case {
    std::string body;
    std::string key, value, expected;
  };
  const Case bad[] = {
      {uld + "LoadRowsType=Part\r\nLoadRows=-1\r\nSkipRows=-5\r\n", "LoadRows", "-1", whole},
      {uld + "LoadRowsType=Part\r\nLoadRows=5\r\nSkipRows=-5\r\n", "SkipRows", "-5", whole},
      {uld + "SkipRows=99999999999999999999\r\n", "SkipRows", "99999999999999999999", whole},
      {uld + "LoadRowsType=Part\r\nLoadRows=0\r\n", "LoadRows", "0", "1 or more rows where \"LoadRowsType\" is Part"},
      {uld + "LoadRowsType=Some\r\n", "LoadRowsType", "Some", "All or Part"},
      {uld + "ErrorsToAllow=abc\r\n", "ErrorsToAllow", "abc", "a whole number from 0 to 9223372036854775807"},
      {uld + "ErrorsToAllow=-3\r\n", "ErrorsToAllow", "-3", "a whole number from 0 to 9223372036854775807"},
      {uld + "ParallelItems=many\r\n", "ParallelItems", "many", "a whole number from 0 to 32"},
      {uld + "MapColumns=yes\r\n", "MapColumns", "yes", "1 or 0"},
      {uld + "ShowViews=2x\r\n", "ShowViews", "2x", "1 or 0"},
      {"ConvertType=TableToTables\r\nSourceType=Table\r\nDestType=Table\r\n", "ConvertType", "TableToTables",
       "TableToTable (from \"SourceType\" and \"DestType\")"},
      {ula + "FieldsMaps=\"CUSTOMER=-1;CUSTID\"\r\n", "FieldsMaps", "CUSTOMER=-1;CUSTID",
       "a field map per table (entry \"-1;CUSTID\" has fewer than 3 parts)"},
      {ula + "FieldsMaps=\"CUSTOMER=yes;CUSTID;id\"\r\n", "FieldsMaps", "CUSTOMER=yes;CUSTID;id",
       "a field map per table (entry \"yes;CUSTID;id\" has the include flag \"yes\")"},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.body);
    const std::string file = dir.File("bad.uld");
    test::WriteWholeFile(file, "[Load]\r\n" + c.body);
    try {
      factory.ReadSession(file);
      ADD_FAILURE() << "loaded";
    } catch (const FormatError& e) {
      // Each message gives the value, the key, the section, the file and the expected form, in
      // that order.
      EXPECT_EQ(std::string(e.what()), "Invalid value \"" + c.value + "\" of key \"" + c.key + "\" in section [Load] of " +
                                           file + ": expected " + c.expected);
    }
  }
  // A table-map entry with a flag that is no flag names the entry and the file.
  const std::string maps = dir.File("maps.ula");
  test::WriteWholeFile(maps, "[Load]\r\n" + ula + "TableMaps=x;A;B\r\n");
  try {
    factory.ReadSession(maps);
    ADD_FAILURE() << "loaded";
  } catch (const FormatError& e) {
    EXPECT_EQ(std::string(e.what()),
              "TableMaps: entry \"x;A;B\" has the include flag \"x\" (expected -1 or 0) (section [Load] of " + maps + ")");
  }

  // Empty values keep their defaults; the spellings older files use still load.
  const std::string good = dir.File("good.uld");
  // These older spellings load: lowercase "part", hex "0x10" (16), "true" and "-1" for true. Empty
  // SkipRows, ErrorsToAllow and LoadType keep their defaults of 0, 50 and the default load type.
  test::WriteWholeFile(good, "[Load]\r\n" + uld +
                                 "LoadRowsType=part\r\nLoadRows=0x10\r\nSkipRows=\r\nErrorsToAllow=\r\n"
                                 "MapColumns=true\r\nShowViews=-1\r\nLoadType=\r\nDestTable=t\r\n");
  auto s = factory.ReadSession(good);
  EXPECT_EQ(s->RowsSelect().LoadRows, 16);
  EXPECT_EQ(s->RowsSelect().SkipRows, 0);
  EXPECT_TRUE(s->RowsSelect().LimitsRows());
  EXPECT_EQ(s->Misc().ErrorsToAllow, 50);
  EXPECT_TRUE(s->SourceSet().SourceOptions().MapColumns);
  EXPECT_TRUE(dynamic_cast<TTableSourceOptions&>(s->SourceSet().SourceOptions()).ShowViews);
  const std::string set = dir.File("good.ula");
  // Key names and the convert type are read without regard to case. An empty LoadType becomes
  // "Append", and LoadRows=0 is accepted when rows are not limited.
  test::WriteWholeFile(set, "[Load]\r\nconverttype=tablesettotableset\r\nSourceType=TableSet\r\nDestType=TableSet\r\n"
                            "LoadType=\r\nLoadRowsType=ALL\r\nLoadRows=0\r\n");
  auto n = factory.ReadSession(set);
  EXPECT_EQ(n->ConvertType().ConvertType, "TableSetToTableSet");
  EXPECT_EQ(dynamic_cast<TNItemDestSetOptions&>(n->DestSet()).Container().Batch.LoadType, "Append");
}

TEST(SessionTexts, NamesWithSeparatorsAreEscapedAndReadBack) {
  struct Case {
    const char* name;
    const char* written;
  } cases[] = {
      {"S;DROP", "S%3BDROP"}, {"a|b;c", "a%7Cb%3Bc"}, {"0.0%", "0.0%"}, {"100% of", "100% of"},
      {"x%3By", "x%253By"},   {"%25", "%2525"},        {"%7c", "%7c"},  {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeMapPart(c.name), c.written) << c.name;
    EXPECT_EQ(UnescapeMapPart(c.written), c.name) << c.name;
  }
  // Every text of the session that joins names carries them whole.
  TTableDestOptions d;
  d.AddField("S;DROP", "#,##0.0%", "N|A", true);
  d.AddField("plain", "", "", true);
  const std::string fields = d.DestFieldsText();
  // Fields are joined by '|' and their parts by ';'. The name and the last part are escaped, while
  // '%' in the format stays as it is.
  EXPECT_EQ(fields, "S%3BDROP;;#,##0.0%;N%7CA|plain;;;");
  TTableDestOptions back;
  back.ParseDestFields(fields, "test");
  EXPECT_TRUE(back.SameFields(d));
  const std::vector<TItemMapItem> items = {{true, "A;B", "t|1"}, {false, "C", "D"}};
  // The table-map text reads back to equal entries, and an entry with a false flag keeps its flag.
  EXPECT_EQ(ParseTableMapsText(TableMapsText(items)), items);
}

TEST(LineBreaks, EveryKindRoundTripsThroughOneIniValue) {
  test::TempDir dir;
  std::string f = dir.File("q.ulq");
  // The SQL mixes CRLF, LF and CR line breaks and contains an '=' inside quotes, all of which must
  // survive in a single ini value.
  std::string sql = "select a,\r\n  b\nfrom t\rwhere x = '=';";
  {
    // The writer lives only inside this block, and a second TMyIniFile then reads the file.
    TMyIniFile ini(f);
    ini.WriteString("Load", "Sql", EncodeLineBreaks(sql));
  }
  EXPECT_EQ(DecodeLineBreaks(TMyIniFile(f).ReadString("Load", "Sql", "")), sql);
  // The older "{<br>}" marker decodes to CRLF.
  EXPECT_EQ(DecodeLineBreaks("a{<br>}b"), "a\r\nb");  // files of older versions
}

}  // namespace
}  // namespace veltrastor
