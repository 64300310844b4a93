// Truncated and corrupted tables and memo files: each is refused with a message that names the
// file (or read as far as it is sound, with a counted warning), never a crash or a hang.
// Every case starts from a sound table built by DbfBuilder.h and breaks one documented field.
#include <gtest/gtest.h>

#include <functional>

#include "dbf/DbfTable.h"
#include "DbfBuilder.h"
#include "platform/Errors.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

using test::BuildDbf;

std::string SoundTable() { return BuildDbf(0x03, {{"NAME", 'C', 5}, {"DAY", 'D', 8}}, {" abcde20240101"}); }

struct HeaderCase {
  const char* label;
  std::function<std::string()> bytes;
  TDBFFormat format;
  std::string message;  // "%s" stands for the table's path
};

class DbfMalformed : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    test::WriteWholeFile(dir_.File(name), bytes);
    return dir_.File(name);
  }
  std::string ErrorOf(const std::string& path, const TDBFReadOptions& options = {}) {
    try {
      auto t = TDBFDBase::OpenTable(path, options);
      return "opened";
    } catch (const FormatError& e) {
      return e.what();
    }
  }
  test::TempDir dir_;
};

std::string Fill(std::string text, const std::string& path) {
  auto at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, path);
  return text;
}

TEST_F(DbfMalformed, HeadersAndDescriptors) {
  using enum TDBFFormat;
  const HeaderCase cases[] = {
      {"file shorter than a header", [] { return std::string(10, '\x03'); }, dfAuto,
       "Invalid header size (10): %s"},
      {"short header, format given", [] { return std::string(10, '\x03'); }, dfdBaseIII,
       "Error reading file header: %s\r\nFile size: 10, readed: 10"},
      {"record length 0", [] { auto s = SoundTable(); test::PutLe16(s, 10, 0); return s; }, dfAuto,
       "Invalid record size (0): %s"},
      {"negative record count", [] { auto s = SoundTable(); test::PutLe32(s, 4, 0xFFFFFFF0); return s; },
       dfAuto, "Invalid record count (-16) in the header of %s"},
      // A header length the descriptors contradict, with a record length that does not agree
      // with them either (when it does, the terminator's reading is used: HeaderLength below).
      {"data offset past the end",
       [] { auto s = SoundTable(); test::PutLe16(s, 8, 60000); test::PutLe16(s, 10, 20); return s; },
       dfAuto, "Invalid header size (60000): %s is only 112 bytes long"},
      {"data offset inside the header",
       [] { auto s = SoundTable(); test::PutLe16(s, 8, 40); test::PutLe16(s, 10, 20); return s; },
       dfAuto, "Invalid header size (40): %s has no room for a field descriptor before its first record"},
      {"field past the record", [] { auto s = SoundTable(); test::PutLe16(s, 10, 7); return s; }, dfAuto,
       "Field \"DAY\" (offset 6, length 8) lies past the record length 7 (%s)"},
      {"no fields", [] { auto s = SoundTable(); s[32] = 0x0D; return s; }, dfAuto,
       "The table %s has no fields"},
      {"type not allowed", [] { return BuildDbf(0x03, {{"PRICE", 'Y', 8}}, {}); }, dfdBaseIII,
       "Type \"Y\" of the field \"PRICE\" is not allowed for a table of type dfdBaseIII (%s)."},
      {"type letter zero", [] { return BuildDbf(0x30, {{"X", '\0', 4}}, {}); }, dfAuto,
       "Type 0x00 of the field \"X\" is not allowed for a table of type dfVisualFoxPro (%s)."},
      // A byte that is no type letter of any format leaves the format the version byte names.
      {"dBase III, type byte zero", [] { return BuildDbf(0x03, {{"A", 'C', 2}, {"X", '\0', 4}}, {}); }, dfAuto,
       "Type 0x00 of the field \"X\" is not allowed for a table of type dfdBaseIII (%s)."},
      {"dBase III, control byte", [] { return BuildDbf(0x83, {{"X", '\x07', 4}}, {}); }, dfAuto,
       "Type 0x07 of the field \"X\" is not allowed for a table of type dfdBaseIII (%s)."},
      {"unknown letter", [] { return BuildDbf(0x30, {{"X", 'Z', 4}}, {}); }, dfAuto,
       "Type \"Z\" of the field \"X\" is not allowed for a table of type dfVisualFoxPro (%s)."},
      {"wrong date size", [] { return BuildDbf(0x03, {{"DAY", 'D', 7}}, {}); }, dfAuto,
       "Field \"DAY\" of type \"D\" has a wrong size 7 (%s)."},
      {"zero character size", [] { return BuildDbf(0x03, {{"NAME", 'C', 0}}, {}); }, dfAuto,
       "Field \"NAME\" of type \"C\" has a wrong size 0 (%s)."},
      {"numeric too wide", [] { return BuildDbf(0x03, {{"N", 'N', 40}}, {}); }, dfAuto,
       "Field \"N\" of type \"N\" has a wrong size 40 (%s)."},
      {"null flags missing", [] { return BuildDbf(0x30, {{"Q", 'I', 4, 0, 0x02}}, {}); }, dfAuto,
       "The table %s has nullable or variable-length fields but no _NullFlags field"},
      {"null flags too short",
       [] {
         std::vector<test::FieldSpec> f;
         for (int i = 0; i < 9; ++i) f.push_back({"F" + std::to_string(i), 'I', 4, 0, 0x02});
         f.push_back({"_NullFlags", '0', 1, 0, 0x05});
         return BuildDbf(0x30, f, {});
       },
       dfAuto, "The _NullFlags field of %s holds 8 bits; its fields need 9"},
  };
  for (const auto& c : cases) {
    std::string path = Write("bad.dbf", c.bytes());
    TDBFReadOptions options;
    options.format = c.format;
    EXPECT_EQ(ErrorOf(path, options), Fill(c.message, path)) << c.label;
  }
  // An unknown letter passes the allowed-letters check only when metadata errors are ignored.
  TDBFReadOptions lenient;
  lenient.ignoreMetadataErrors = true;
  std::string path = Write("bad.dbf", BuildDbf(0x30, {{"X", 'Z', 4}}, {}));
  EXPECT_EQ(ErrorOf(path, lenient), "Unknown type Z\r\n" + path);
  EXPECT_THROW(TDBFDBase::OpenTable(dir_.File("missing.dbf")), IoError);
}

// A count far beyond the file is capped by the file size; nothing is allocated for it.
TEST_F(DbfMalformed, AbsurdRecordCount) {
  auto s = SoundTable();
  test::PutLe32(s, 4, 0x7FFFFFFF);
  auto t = TDBFDBase::OpenTable(Write("huge.dbf", s));
  EXPECT_EQ(t->RecordCount(), 1);
  int n = 0;
  for (t->First(); !t->Eof(); t->Next()) ++n;
  EXPECT_EQ(n, 1);
  // A short file is no invalid value: it is said as what it is.
  EXPECT_EQ(t->Warnings().count, 0u);
  EXPECT_TRUE(t->Warnings().shortFile);
  EXPECT_EQ(t->Warnings().shortFileText,
            "The header of " + dir_.File("huge.dbf") + " announces 2147483647 records, the file holds 1");
}

// Memo problems in one value make that value invalid (NULL plus a warning naming file, record,
// field and block); problems in the memo header refuse the table.
TEST_F(DbfMalformed, MemoFiles) {
  auto fptHeader = [](uint16_t blockSize) {
    std::string h(512, '\0');
    test::PutBe32(h, 0, 8);
    h[6] = static_cast<char>(blockSize >> 8);
    h[7] = static_cast<char>(blockSize & 0xFF);
    return h;
  };
  std::string dbf = BuildDbf(0xF5, {{"NOTE", 'M', 10}},
                             {"         99", "          8", "          9", "12345678901"});
  std::string path = Write("memo.dbf", dbf);

  Write("memo.fpt", fptHeader(0));
  EXPECT_EQ(ErrorOf(path), "Invalid memo block size 0 in memo file \"" + dir_.File("memo.fpt") + "\"");
  Write("memo.fpt", std::string(100, '\0'));
  EXPECT_EQ(ErrorOf(path), "Error opening memo file\r\n" + dir_.File("memo.fpt"));

  // block 8: a length that runs past the end; block 9: sound.
  std::string fpt = fptHeader(64);
  fpt += test::Be32Bytes(1) + test::Be32Bytes(0x7FFFFFFF) + std::string(56, 'x');
  fpt += test::Be32Bytes(1) + test::Be32Bytes(2) + "ok" + std::string(54, '\0');
  Write("memo.fpt", fpt);
  auto t = TDBFDBase::OpenTable(path);
  t->First();
  EXPECT_TRUE(t->GetFieldValue(0).invalid);
  t->Next();
  EXPECT_TRUE(t->GetFieldValue(0).invalid);
  t->Next();
  EXPECT_EQ(t->GetFieldValue(0).text, "ok");
  t->Next();
  EXPECT_TRUE(t->GetFieldValue(0).invalid);  // 12345678901 does not fit a block number
  ASSERT_EQ(t->Warnings().messages.size(), 3u);
  const std::string where = "Invalid data for the field \"NOTE\" in " + path;
  EXPECT_EQ(t->Warnings().messages[0], where + ", record 1: Memo block lies past the end of the memo file (640 bytes) (memo block 99 of \"" + dir_.File("memo.fpt") + "\")");
  EXPECT_EQ(t->Warnings().messages[1], where + ", record 2: Memo value of 2147483647 bytes runs past the end of the memo file (640 bytes) (memo block 8 of \"" + dir_.File("memo.fpt") + "\")");

  std::remove(dir_.File("memo.fpt").c_str());
  EXPECT_THROW(TDBFDBase::OpenTable(path), IoError);
}

TEST_F(DbfMalformed, DBaseMemoBlocks) {
  // dBase IV: a block without the FF FF 08 00 signature, and one whose total length is below 8.
  std::string iv(512, '\0');
  test::PutLe16(iv, 20, 512);
  iv += std::string(512, 'a');
  iv += std::string("\xFF\xFF\x08\x00", 4) + test::Le32Bytes(3) + std::string(504, '\0');
  Write("iv.dbt", iv);
  auto t = TDBFDBase::OpenTable(Write("iv.dbf", BuildDbf(0x8B, {{"NOTE", 'M', 10}}, {"          1", "          2"})));
  t->First();
  EXPECT_TRUE(t->GetFieldValue(0).invalid);
  t->Next();
  EXPECT_TRUE(t->GetFieldValue(0).invalid);
  ASSERT_EQ(t->Warnings().messages.size(), 2u);
  EXPECT_NE(t->Warnings().messages[0].find("Wrong DBT BlockHeader Sign 61616161"), std::string::npos);
  EXPECT_NE(t->Warnings().messages[1].find("Wrong DBT BlockHeader Size 00000003"), std::string::npos);

  std::string zeroBlock(512, '\0');
  Write("z.dbt", zeroBlock);
  EXPECT_EQ(ErrorOf(Write("z.dbf", BuildDbf(0x8B, {{"NOTE", 'M', 10}}, {}))),
            "Invalid memo block size 0 in memo file \"" + dir_.File("z.dbt") + "\"");

  // dBase III: a value without 0x1A runs to the end of the file and stops there.
  std::string iii(512, '\0');
  iii += std::string(3000, 'q');
  Write("iii.dbt", iii);
  auto t3 = TDBFDBase::OpenTable(Write("iii.dbf", BuildDbf(0x83, {{"NOTE", 'M', 10}}, {"          1"})));
  t3->First();
  EXPECT_EQ(t3->GetFieldValue(0).text.size(), 3000u);
}

}  // namespace
}  // namespace veltrastor
