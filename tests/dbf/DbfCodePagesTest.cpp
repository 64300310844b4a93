#include <gtest/gtest.h>

#include "dbf/DbfCodePages.h"
#include "dbf/DbfTable.h"
#include "DbfBuilder.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

using enum TDBFCodePage;

std::string Decode(int codePage, std::string_view bytes) {
  TDBFTextDecoder decoder(codePage);
  ByteBuffer out;
  decoder.Append(bytes, out);
  return std::string(out.View());
}

TEST(DbfCodePages, DriverBytesAsRead) {
  EXPECT_EQ(CodePageFromDriverByte(0x00), dpDefault);
  EXPECT_EQ(CodePageFromDriverByte(0x57), dpDefault);  // not in the table
  EXPECT_EQ(CodePageFromDriverByte(0x65), dpCyrillicDOS);
  // A table written with dpWindowsANSILatin1 carries 0x03, which reads back as another value
  // of the same code page; likewise dpGreekDOS437G's 0x6A.
  EXPECT_EQ(CodePageDriverByte(dpWindowsANSILatin1), 0x03);
  EXPECT_EQ(CodePageFromDriverByte(0x03), dpWesternEuropeanANSI);
  EXPECT_EQ(CodePageNumber(dpWesternEuropeanANSI), 1252);
  EXPECT_EQ(CodePageDriverByte(dpGreekDOS437G), 0x6A);
  EXPECT_EQ(CodePageFromDriverByte(0x6A), dpGreekDOS);
  EXPECT_EQ(CodePageNumber(dpGreekDOS), 737);
  // Every value but the two above reads back from its own byte.
  for (int i = 1; i < kDBFCodePageCount; ++i) {
    auto value = static_cast<TDBFCodePage>(i);
    if (value == dpWindowsANSILatin1 || value == dpGreekDOS437G) continue;
    EXPECT_EQ(CodePageFromDriverByte(CodePageDriverByte(value)), value) << CodePageName(value);
  }
}

TEST(DbfCodePages, NamesRoundTrip) {
  for (int i = 0; i < kDBFCodePageCount; ++i) {
    auto value = static_cast<TDBFCodePage>(i);
    EXPECT_EQ(CodePageFromName(CodePageName(value)), value);
  }
  EXPECT_EQ(CodePageFromName("DPCYRILLICANSI"), dpCyrillicANSI);
  EXPECT_FALSE(CodePageFromName("dpKlingon").has_value());
}

TEST(DbfCodePages, DBaseSevenDriverNames) {
  struct Case { const char* name; int codePage; } cases[] = {
      {"DBWINUS0", 0}, {"dbwinru0", 0}, {"DB437US0", 437}, {"DB866RU0", 866}, {"DB1251RU0", 1251},
      {"DB", 0}, {"XX437US0", 0}, {"", 0}, {"DBWIN1251", 1251}, {"DBUS0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePageFromDriverName(c.name), c.codePage) << c.name;
  EXPECT_EQ(DriverNameForCodePage(dpDefault), "DBWINUS0");
  EXPECT_EQ(DriverNameForCodePage(dpUnitedStatesOEM), "DB437US0");
  EXPECT_EQ(DriverNameForCodePage(dpCyrillicANSI), "DBWINRU0");
  EXPECT_EQ(DriverNameForCodePage(dpBalticANSI), "DBWIN");
}

TEST(DbfCodePages, CpgTexts) {
  struct Case { const char* text; int codePage; } cases[] = {
      {"UTF-8", 65001}, {"utf8\r\n", 65001}, {"CP1251", 1251}, {"1252", 1252}, {"ANSI 1251", 1251},
      {"8859-1", 28591}, {"OEM 866", 866}, {"", 0}, {"klingon", 0}, {"CP99999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CodePageFromCpgText(c.text), c.codePage) << c.text;
}

TEST(DbfCodePages, DecodesEveryKindOfPage) {
  EXPECT_EQ(Decode(866, "\x8F\xE0\xA8"), "При");
  EXPECT_EQ(Decode(1252, "caf\xE9 \x80"), "café €");
  EXPECT_EQ(Decode(1252, "\x81"), "\xC2\x81");  // undefined in 1252: kept as its C1 control
  EXPECT_EQ(Decode(437, "\xC9\xCD\xBB"), "╔═╗");
  EXPECT_EQ(Decode(10007, "\x80"), "А");
  EXPECT_EQ(Decode(895, "\x80\x87"), "Čč");
  EXPECT_EQ(Decode(620, "\x86\x92"), "ął");
  EXPECT_EQ(Decode(932, "\x93\xfa\x96\x7b"), "日本");
  EXPECT_EQ(Decode(936, "\xd6\xd0\xce\xc4"), "中文");
  EXPECT_EQ(Decode(950, "\xa4\xa4\xa4\xe5"), "中文");
  EXPECT_EQ(Decode(949, "\xc7\xd1\xb1\xdb"), "한글");
  // Broken input never stops the text: one U+FFFD per bad byte.
  EXPECT_EQ(Decode(932, "A\x93"), "A\xEF\xBF\xBD");
  EXPECT_EQ(Decode(65001, "ok \xC3\xA9 \xFF \xC3"), "ok é \xEF\xBF\xBD \xEF\xBF\xBD");
  EXPECT_EQ(Decode(65001, "\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  // A long ASCII run goes through the fast path unchanged.
  std::string ascii(1000, 'x');
  EXPECT_EQ(Decode(866, ascii + "\x8F"), ascii + "П");
}

TEST(DbfCodePages, UnknownPageFallsBackToTheAnsiPage) {
  TDBFTextDecoder decoder(12345, 1251);
  EXPECT_FALSE(decoder.Supported());
  ByteBuffer out;
  decoder.Append("\xCF", out);
  EXPECT_EQ(out.View(), "П");
}

// How a table chooses its page: forced value, header byte or dBase VII name, .cpg file, ANSI.
TEST(DbfCodePages, TableEncodingChoice) {
  test::TempDir dir;
  auto record = std::string(" \x8F    ");
  auto write = [&](const std::string& name, uint8_t langDrv) {
    test::WriteWholeFile(dir.File(name), test::BuildDbf(0x03, {{"NAME", 'C', 5}}, {record}, langDrv));
    return dir.File(name);
  };
  auto first = [](TDBFDBase& t) {
    t.First();
    return std::string(t.GetFieldValue(0).text);
  };
  {
    auto t = TDBFDBase::OpenTable(write("cp866.dbf", 0x65));
    EXPECT_EQ(t->TextCodePage(), 866);
    EXPECT_EQ(first(*t), "П");
  }
  {
    TDBFReadOptions options;
    options.codePage = dpCyrillicANSI;
    auto t = TDBFDBase::OpenTable(write("forced.dbf", 0x01), options);
    EXPECT_EQ(t->TextCodePage(), 1251);
    EXPECT_EQ(first(*t), "\xD0\x8F");  // 0x8F in 1251 is Џ
  }
  {
    auto t = TDBFDBase::OpenTable(write("ansi.dbf", 0x00));
    EXPECT_EQ(t->TextCodePage(), 1252);
    TDBFReadOptions options;
    options.ansiCodePage = 866;
    auto t2 = TDBFDBase::OpenTable(dir.File("ansi.dbf"), options);
    EXPECT_EQ(first(*t2), "П");
  }
  {
    std::string path = write("side.dbf", 0x00);
    test::WriteWholeFile(dir.File("SIDE.CPG"), "866\n");
    auto t = TDBFDBase::OpenTable(path);
    EXPECT_EQ(t->TextCodePage(), 866);
    TDBFReadOptions options;
    options.useCpgFile = false;
    EXPECT_EQ(TDBFDBase::OpenTable(path, options)->TextCodePage(), 1252);
  }
}

}  // namespace
}  // namespace veltrastor

namespace veltrastor {
namespace {

// The "ANSI" page as a user writes it, in config.ini [DBF] AnsiCodePage and the engine's
// options: single-byte and CJK pages are taken, UTF-8 and unknown pages are not.
TEST(DbfCodePages, AnsiCodePageSetting) {
  EXPECT_EQ(CodePageFromText("1251"), 1251);
  EXPECT_EQ(CodePageFromText("cp866"), 866);
  EXPECT_EQ(CodePageFromText("windows-1250"), 1250);
  EXPECT_EQ(CodePageFromText("dpCyrillicANSI"), 1251);
  EXPECT_EQ(CodePageFromText("nonsense"), 0);
  EXPECT_TRUE(IsAnsiCodePage(10007));
  EXPECT_TRUE(IsAnsiCodePage(936));
  EXPECT_FALSE(IsAnsiCodePage(65001));
  EXPECT_FALSE(IsAnsiCodePage(1201));
  EXPECT_EQ(CodePageFromNumber(1251), dpCyrillicANSI);
  EXPECT_EQ(CodePageFromNumber(12345), dpDefault);

  test::TempDir dir;
  std::string problem = "x";
  EXPECT_EQ(AnsiCodePageFromConfig(dir.File("missing.ini"), problem), 1252);
  EXPECT_EQ(problem, "");
  test::WriteWholeFile(dir.File("a.ini"), "[dbf]\r\n ansicodepage = CP1251 \r\n");
  EXPECT_EQ(AnsiCodePageFromConfig(dir.File("a.ini"), problem), 1251);
  EXPECT_EQ(problem, "");
  test::WriteWholeFile(dir.File("b.ini"), "[DBF]\nAnsiCodePage=utf-8\n");
  EXPECT_EQ(AnsiCodePageFromConfig(dir.File("b.ini"), problem), 1252);
  EXPECT_EQ(problem, "[DBF] AnsiCodePage=utf-8 in " + dir.File("b.ini") +
                         " is no code page this program reads DBF text in; code page 1252 is used");

  // The process default is where every reading starts from: a table with language byte 0
  // and no .cpg file reads in it; a .cpg file still comes first.
  const int old = DefaultAnsiCodePage();
  SetDefaultAnsiCodePage(1251);
  test::WriteWholeFile(dir.File("ru.dbf"), test::BuildDbf(0x03, {{"NAME", 'C', 6}}, {" \xC8\xE2\xE0\xED\xEE\xE2"}));
  {
    auto t = TDBFDBase::OpenTable(dir.File("ru.dbf"));
    t->First();
    EXPECT_EQ(t->GetFieldValue(0).text, "Иванов");
  }
  test::WriteWholeFile(dir.File("ru.cpg"), "1252");
  EXPECT_EQ(TDBFDBase::OpenTable(dir.File("ru.dbf"))->TextCodePage(), 1252);
  SetDefaultAnsiCodePage(65001);  // refused: back to 1252
  EXPECT_EQ(DefaultAnsiCodePage(), 1252);
  SetDefaultAnsiCodePage(old);
}

}  // namespace
}  // namespace veltrastor
