// Ini files follow the private-profile rules that session files written on Windows rely on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Errors.h"
#include "platform/MyIniFile.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

using test::ReadWholeFile;
using test::TempDir;
using test::WriteWholeFile;

// Section and key names match without regard to case and have their blanks trimmed. A value is
// everything after the first "=", trimmed. For a duplicated key or section, the first one wins,
// and a line without "=" is ignored. LF and CRLF line ends both work.
TEST(MyIniFile, ReadsWithPrivateProfileRules) {
  TempDir dir;
  std::string path = dir.File("a.ini");
  WriteWholeFile(path,
                 "; comment\r\n"
                 "[Main]\r\n"
                 "  Key One  =  value = with = signs  \r\n"
                 "key one=second duplicate\r\n"
                 "NoEquals\r\n"
                 "[main]\n"           // duplicate section (LF only): the first one wins
                 "Other=hidden\n"
                 "[ Spaced ]\r\n"
                 "k=v\r\n");
  TMyIniFile ini(path);
  EXPECT_EQ(ini.ReadString("MAIN", "KEY ONE", "x"), "value = with = signs");
  EXPECT_EQ(ini.ReadString("Main", "Other", "absent"), "absent");
  EXPECT_EQ(ini.ReadString("Spaced", "K", ""), "v");
  EXPECT_EQ(ini.ReadString("Main", "NoEquals", "d"), "d");
  EXPECT_TRUE(ini.SectionExists("main"));
  StringList keys;
  ini.ReadSection("Main", keys);
  // The key is listed once, with the spelling found in the file. The duplicate and the line
  // without "=" are not listed.
  ASSERT_EQ(keys.Count(), 1u);
  EXPECT_EQ(keys[0], "Key One");
}

// Integers may be written as 0x hex, and "12a" gives the default. ReadBool reads an integer, so
// "true" is not a number and yields whatever fallback is passed.
TEST(MyIniFile, TypedValues) {
  TempDir dir;
  std::string path = dir.File("t.ini");
  WriteWholeFile(path, "[S]\nI=42\nNeg=-7\nHex=0x1F\nBad=12a\nB1=1\nB0=0\nBword=true\n");
  TMyIniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("S", "I", 0), 42);
  EXPECT_EQ(ini.ReadInteger("S", "Neg", 0), -7);
  EXPECT_EQ(ini.ReadInteger("S", "Hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("S", "Bad", 5), 5);
  EXPECT_TRUE(ini.ReadBool("S", "B1", false));
  EXPECT_FALSE(ini.ReadBool("S", "B0", true));
  EXPECT_TRUE(ini.ReadBool("S", "Bword", true));  // not a number: the fallback
  EXPECT_FALSE(ini.ReadBool("S", "Bword", false));
}

// Values of 307200 bytes, one byte more, and 1,000,000 bytes must all come back at full length,
// not cut to a fixed buffer.
TEST(MyIniFile, ReadsVeryLongValuesWhole) {
  TempDir dir;
  std::string path = dir.File("long.ini");
  for (size_t len : {size_t{307200}, size_t{307201}, size_t{1000000}}) {
    std::string value(len, 'q');
    WriteWholeFile(path, "[Q]\r\nSQL=" + value + "\r\n");
    TMyIniFile ini(path);
    EXPECT_EQ(ini.ReadString("Q", "SQL", "").size(), len);
  }
}

// A file that is not valid UTF-8 is read as Windows-1252 and returned as UTF-8.
TEST(MyIniFile, InvalidUtf8IsReadAsWindows1252) {
  TempDir dir;
  std::string path = dir.File("w.ini");
  WriteWholeFile(path, "[S]\r\nName=M\xFCller \x80\r\n");
  TMyIniFile ini(path);
  EXPECT_EQ(ini.ReadString("S", "Name", ""), "M\xC3\xBCller \xE2\x82\xAC");
}

// A rewrite keeps comments and blank lines and writes CRLF line ends. A new key goes after the
// last key of its section, before the blank line, and a replaced key takes the caller's spelling.
// A new section is added at the end after a blank line. A value starting with "=" reads back
// intact because only the first "=" splits. WriteBool writes 1.
TEST(MyIniFile, WritesKeepOtherLinesAndAppendNewKeysToTheirSection) {
  TempDir dir;
  std::string path = dir.File("w.ini");
  WriteWholeFile(path, "; keep me\n[A]\nx=1\n\n[B]\ny=2\n");
  {
    TMyIniFile ini(path);
    ini.WriteString("a", "z", "3");     // new key at the end of [A], before the blank line
    ini.WriteString("B", "Y", "two");   // existing key replaced in place
    ini.WriteString("C", "w", "=eq=");  // new section at the end
    ini.WriteBool("C", "flag", true);
  }
  EXPECT_EQ(ReadWholeFile(path),
            "; keep me\r\n[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\nY=two\r\n\r\n[C]\r\nw==eq=\r\nflag=1\r\n");
  TMyIniFile again(path);
  EXPECT_EQ(again.ReadString("C", "w", ""), "=eq=");
}

// Section names match without regard to case, so erasing "A" removes both [A] and [a]. A file with
// nothing left is empty.
TEST(MyIniFile, EraseSectionAndDeleteKey) {
  TempDir dir;
  std::string path = dir.File("e.ini");
  WriteWholeFile(path, "[A]\nx=1\ny=2\n[B]\nz=3\n[a]\nq=4\n");
  TMyIniFile ini(path);
  ini.DeleteKey("A", "x");
  ini.EraseSection("b");
  EXPECT_EQ(ReadWholeFile(path), "[A]\r\ny=2\r\n[a]\r\nq=4\r\n");
  ini.EraseSection("A");  // every section of that name
  EXPECT_EQ(ReadWholeFile(path), "");
}

// The reader exists before the file does and sees the other object's write. Each read therefore
// goes back to the file rather than to a copy loaded once.
TEST(MyIniFile, SeesChangesMadeByAnotherWriter) {
  TempDir dir;
  std::string path = dir.File("s.ini");
  TMyIniFile reader(path);
  EXPECT_EQ(reader.ReadString("S", "k", "none"), "none");
  TMyIniFile writer(path);
  writer.WriteString("S", "k", "v");
  EXPECT_EQ(reader.ReadString("S", "k", "none"), "v");
}

// A value must fit on one line, so a line break in it throws instead of being written.
TEST(MyIniFile, RefusesLineBreaksInValues) {
  TempDir dir;
  TMyIniFile ini(dir.File("x.ini"));
  EXPECT_THROW(ini.WriteString("S", "k", "a\r\nb"), Error);
}

// When the folder is missing, the write fails with an IoError whose message contains the full
// path.
TEST(MyIniFile, WriteErrorsNameTheFile) {
  TempDir dir;
  std::string path = dir.File("missing-folder/x.ini");
  TMyIniFile ini(path);
  try {
    ini.WriteString("S", "k", "v");
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
}

// The file may hold a password, so a rewrite must keep the 0600 mode rather than take a default
// one.
TEST(MyIniFile, KeepsTheFileModeOnRewrite) {
  TempDir dir;
  std::string path = dir.File("secret.ini");
  WriteFileAtomically(path, "[S]\r\n", 0600);
  TMyIniFile ini(path);
  ini.WriteString("S", "Password", "x");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace
}  // namespace veltrastor
