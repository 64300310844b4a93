// Tables that used to read as something else than they hold: header lengths that disagree with
// the descriptors, fields of length 0, dBase IV/V O fields shorter than a double, dBase VII
// field properties, and memo files whose layout differs from what the version byte suggests.
// Each table is built byte by byte (DbfBuilder.h) from the documented layouts.
#include <gtest/gtest.h>

#include "dbf/DbfTable.h"
#include "DbfBuilder.h"
#include "platform/Errors.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

using test::BuildDbf;

class DbfFidelity : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    test::WriteWholeFile(dir_.File(name), bytes);
    return dir_.File(name);
  }
  test::TempDir dir_;
};

// Five fields, header length 100 (room for two descriptors and a half): the bytes after 100
// are descriptors, not records.
std::string FiveFields() {
  return BuildDbf(0x03, {{"A", 'C', 2}, {"B", 'C', 3}, {"C", 'N', 4}, {"D", 'C', 1}, {"E", 'L', 1}},
                  {" abxyz  42zT"});
}

TEST_F(DbfFidelity, HeaderLength) {
  // The terminator and the record length (1 + 2 + 3 + 4 + 1 + 1 = 12) agree: that reading is
  // used, and said.
  std::string s = FiveFields();
  test::PutLe16(s, 8, 100);
  auto t = TDBFDBase::OpenTable(Write("five.dbf", s));
  ASSERT_EQ(t->FieldCount(), 5);
  EXPECT_EQ(t->DataOffset(), 32u + 5 * 32 + 1);
  t->First();
  EXPECT_EQ(t->GetFieldValue(1).text, "xyz");
  EXPECT_EQ(t->GetFieldValue(2).integer, 42);
  EXPECT_TRUE(t->GetFieldValue(4).logical);
  ASSERT_EQ(t->Warnings().notes.size(), 1u);
  EXPECT_NE(t->Warnings().notes[0].find("gives a header length of 100"), std::string::npos);
  EXPECT_NE(t->Warnings().notes[0].find(dir_.File("five.dbf")), std::string::npos);

  // They do not agree (record length 13): a metadata error naming the file.
  test::PutLe16(s, 10, 13);
  std::string path = Write("five.dbf", s);
  try {
    TDBFDBase::OpenTable(path);
    FAIL() << "opened";
  } catch (const FormatError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Invalid header size (100): " + path + " does not agree with its field descriptors: 2 "
              "descriptor(s) fill the header without a terminator and their fields make 6 bytes of the record "
              "length 13");
  }
  // A header that ends exactly after whole descriptors without a terminator, whose fields make
  // up the record: read as it is, without a note.
  std::string exact = BuildDbf(0x03, {{"A", 'C', 2}, {"B", 'C', 3}}, {" abxyz"});
  exact[32 + 64] = ' ';  // the terminator becomes part of nothing: header length 96
  test::PutLe16(exact, 8, 96);
  exact.erase(96, 1);
  auto t2 = TDBFDBase::OpenTable(Write("exact.dbf", exact));
  EXPECT_EQ(t2->FieldCount(), 2);
  t2->First();
  EXPECT_EQ(t2->GetFieldValue(1).text, "xyz");
  EXPECT_TRUE(t2->Warnings().notes.empty());
}

// C, N, F, V and Q fields of length 0: refused, unless metadata errors are ignored; then
// they hold an empty text (C, V), no number (N, F) or empty bytes (Q), and the fields after
// them read right.
TEST_F(DbfFidelity, FieldsOfLengthZero) {
  struct Case {
    uint8_t version;
    char type;
    TDBFValueKind kind;
  } cases[] = {
      {0x03, 'C', TDBFValueKind::kText},  {0x03, 'N', TDBFValueKind::kNull},
      {0x8B, 'F', TDBFValueKind::kNull},  {0x30, 'V', TDBFValueKind::kText},
      {0x30, 'Q', TDBFValueKind::kBytes},
  };
  for (const auto& c : cases) {
    std::vector<test::FieldSpec> fields = {{"Z", c.type, 0}, {"NEXT", 'C', 3}};
    std::string record = " abc";
    if (c.version == 0x30) {  // Visual FoxPro: V and Q have a length bit in _NullFlags
      fields.push_back({"_NullFlags", '0', 1, 0, 0x05});
      record += '\0';
    }
    std::string path = Write("zero.dbf", BuildDbf(c.version, fields, {record}));
    EXPECT_THROW(TDBFDBase::OpenTable(path), FormatError) << c.type;
    TDBFReadOptions lenient;
    lenient.ignoreMetadataErrors = true;
    auto t = TDBFDBase::OpenTable(path, lenient);
    t->First();
    TDBFValue v = t->GetFieldValue(0);
    EXPECT_EQ(v.kind, c.kind) << c.type;
    EXPECT_EQ(v.text, "") << c.type;
    EXPECT_EQ(t->GetFieldValue(1).text, "abc") << c.type;
    EXPECT_EQ(t->Warnings().count, 0u) << c.type;
  }
  // Other letters of length 0 stay refused.
  TDBFReadOptions lenient;
  lenient.ignoreMetadataErrors = true;
  EXPECT_THROW(TDBFDBase::OpenTable(Write("zd.dbf", BuildDbf(0x03, {{"D", 'D', 0}}, {" "})), lenient),
               FormatError);
}

// A dBase IV/V O field of 4 bytes: its value is not read from 8 bytes (which would take the
// next field's bytes); it reads as an invalid value, and the next field reads right.
TEST_F(DbfFidelity, ShortDoubleField) {
  std::string rec = " " + std::string("\xC0\x00\x00\x00", 4) + "next";
  auto t = TDBFDBase::OpenTable(Write("o4.dbf", BuildDbf(0x8B, {{"O", 'O', 4}, {"N", 'C', 4}}, {rec, " " + std::string(4, ' ') + "x   "})));
  ASSERT_EQ(t->DBFFormat(), TDBFFormat::dfdBaseV);
  t->First();
  TDBFValue v = t->GetFieldValue(0);
  EXPECT_TRUE(v.invalid);
  EXPECT_EQ(t->GetFieldValue(1).text, "next");
  EXPECT_EQ(t->Warnings().count, 1u);
  ASSERT_FALSE(t->Warnings().messages.empty());
  EXPECT_NE(t->Warnings().messages[0].find("a double needs 8 bytes, the field has 4"), std::string::npos);
  t->Next();
  EXPECT_EQ(t->GetFieldValue(0).kind, TDBFValueKind::kNull);  // blank: no value
}

// dBase VII field properties: required flags and default values, stored in each field's own
// form in the block between the terminator and the first record.
TEST_F(DbfFidelity, DBaseSevenFieldProperties) {
  std::string s = BuildDbf(0x04,
                           {{"NAME", 'C', 6}, {"QTY", 'N', 6, 2}, {"DAY", 'D', 8}, {"OK", 'L', 1},
                            {"CNT", 'I', 4}, {"FREE", 'C', 2}},
                           {" Anna    1.5020240102T" + std::string("\x80\x00\x00\x05", 4) + "xx"}, 0, true, "DBWINUS0");
  const size_t term = 68 + 6 * 48;
  ASSERT_EQ(s[term], '\x0D');
  // Block: 16-byte header, six 15-byte descriptors, then the values.
  struct Prop {
    uint16_t field;
    uint8_t kind;
    std::string value;
  } props[] = {{1, 1, ""},          {1, 4, "Bob   "}, {2, 4, "  3.25"},
               {3, 4, "20240131"}, {4, 4, "T"},      {5, 4, std::string("\x80\x00\x00\x07", 4)}};
  const size_t n = std::size(props);
  std::string block(16 + n * 15, '\0');
  test::PutLe16(block, 0, n);
  test::PutLe16(block, 2, 16);
  for (size_t i = 0; i < n; ++i) {
    const size_t at = 16 + i * 15;
    test::PutLe16(block, at + 2, props[i].field);
    block[at + 4] = static_cast<char>(props[i].kind);
    block[at + 6] = 2;
    if (!props[i].value.empty()) {
      test::PutLe16(block, at + 11, block.size());
      test::PutLe16(block, at + 13, props[i].value.size());
      block += props[i].value;
    }
  }
  s.insert(term + 1, block);
  test::PutLe16(s, 8, static_cast<uint32_t>(term + 1 + block.size()));
  auto t = TDBFDBase::OpenTable(Write("props.dbf", s));
  struct Want {
    bool required;
    bool hasDefault;
    const char* value;
  } want[] = {{true, true, "Bob"}, {false, true, "3.25"}, {false, true, "2024-01-31"},
              {false, true, "1"}, {false, true, "7"},      {false, false, ""}};
  ASSERT_EQ(t->FieldCount(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(t->Field(i).required, want[i].required) << i;
    EXPECT_EQ(t->Field(i).hasDefault, want[i].hasDefault) << i;
    EXPECT_EQ(t->Field(i).defaultValue, want[i].value) << i;
  }
  t->First();
  EXPECT_EQ(t->GetFieldValue(0).text, "Anna");
  EXPECT_EQ(t->GetFieldValue(4).integer, 5);
  EXPECT_TRUE(t->Warnings().notes.empty());
}

// The memo layout is taken from the memo file: a 0x83 table (dBase III by its version byte)
// whose .dbt has 8-byte block headers, and a dBase IV table beside a dBase III .dbt.
TEST_F(DbfFidelity, MemoLayoutFromTheMemoFile) {
  auto headed = [](const std::string& sign, uint16_t blockSize) {
    std::string dbt(512, '\0');
    test::PutLe32(dbt, 0, 3);
    test::PutLe16(dbt, 20, blockSize);
    std::string b1 = sign + test::Le32Bytes(8 + 4) + "clip";
    std::string b2 = sign + test::Le32Bytes(8 + 5) + "memo2";
    dbt += b1 + std::string(512 - b1.size(), '\0') + b2 + std::string(512 - b2.size(), '\0');
    return dbt;
  };
  const std::string records[] = {"          1", "          2"};
  for (const std::string& sign : {std::string("\xFF\xFF\x08\x00", 4), std::string("\xFF\xFF\x80\x00", 4)}) {
    Write("m83.dbt", headed(sign, sign[2] == 8 ? 512 : 0));
    auto t = TDBFDBase::OpenTable(Write("m83.dbf", BuildDbf(0x83, {{"NOTE", 'M', 10}}, {records[0], records[1]})));
    ASSERT_EQ(t->DBFFormat(), TDBFFormat::dfdBaseIII);
    t->First();
    EXPECT_EQ(t->GetFieldValue(0).text, "clip") << int(sign[2]);
    t->Next();
    EXPECT_EQ(t->GetFieldValue(0).text, "memo2") << int(sign[2]);
  }
  std::string plain(512, '\0');
  test::PutLe32(plain, 0, 2);
  plain += std::string("dBase III text\x1A\x1A") + std::string(496, '\0');
  Write("m8b.dbt", plain);
  auto t4 = TDBFDBase::OpenTable(Write("m8b.dbf", BuildDbf(0x8B, {{"NOTE", 'M', 10}}, {records[0]})));
  t4->First();
  EXPECT_EQ(t4->GetFieldValue(0).text, "dBase III text");
}

}  // namespace
}  // namespace veltrastor
