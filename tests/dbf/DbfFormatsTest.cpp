// Formats and values no fixture covers, in small tables built from the documented layouts
// (DbfBuilder.h; each case says which bytes it sets).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dbf/DbfTable.h"
#include "DbfBuilder.h"
#include "platform/Errors.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

using test::BuildDbf;
using test::FieldSpec;

class DbfFormats : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    test::WriteWholeFile(dir_.File(name), bytes);
    return dir_.File(name);
  }
  test::TempDir dir_;
};

DateTime Ymd(int y, int m, int d, int ms = 0) {
  DateTime dt;
  EXPECT_TRUE(TryEncodeDate(y, m, d, dt));
  dt.ms = ms;
  return dt;
}

// One N/F field value per row: what the text decodes to.
TEST_F(DbfFormats, NumbersKeepEveryDigit) {
  struct Case {
    const char* stored;  // 12 bytes
    uint8_t decimals;
    TDBFValueKind kind;
    const char* text;  // decimal text, or the int64 in decimal
    bool invalid = false;
  } cases[] = {
      {"       12.50", 2, TDBFValueKind::kDecimal, "12.50"},
      {"       12,50", 2, TDBFValueKind::kDecimal, "12.50"},
      {"12.5        ", 2, TDBFValueKind::kDecimal, "12.50"},  // left-aligned, padded to 2 decimals
      {"          -7", 0, TDBFValueKind::kInteger, "-7"},
      {"        +007", 0, TDBFValueKind::kInteger, "7"},
      {"       -.5  ", 1, TDBFValueKind::kDecimal, "-0.5"},
      {"       -0.00", 2, TDBFValueKind::kDecimal, "0.00"},
      {"9007199254740993", 0, TDBFValueKind::kInteger, "9007199254740993"},
      {"99999999999999999999", 0, TDBFValueKind::kDecimal, "99999999999999999999"},
      {"  1.5E+03   ", 0, TDBFValueKind::kDecimal, "1500"},
      {"    2.5e-3  ", 4, TDBFValueKind::kDecimal, "0.0025"},
      {"            ", 2, TDBFValueKind::kNull, ""},
      {"************", 2, TDBFValueKind::kNull, "", true},
      {"    1.234,5 ", 2, TDBFValueKind::kNull, "", true},
      {"    12 34   ", 0, TDBFValueKind::kNull, "", true},
      {"       1e   ", 0, TDBFValueKind::kNull, "", true},
      {"          - ", 0, TDBFValueKind::kNull, "", true},
  };
  for (const auto& c : cases) {
    std::string stored = c.stored;
    uint8_t width = static_cast<uint8_t>(stored.size());
    auto t = TDBFDBase::OpenTable(
        Write("n.dbf", BuildDbf(0x03, {{"AMOUNT", 'N', width, c.decimals}}, {" " + stored})));
    t->First();
    TDBFValue v = t->GetFieldValue(0);
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.invalid, c.invalid);
    EXPECT_EQ(t->Warnings().count, c.invalid ? 1u : 0u);
    if (c.kind == TDBFValueKind::kInteger) {
      EXPECT_EQ(std::to_string(v.integer), c.text);
    }
    if (c.kind == TDBFValueKind::kDecimal) {
      EXPECT_EQ(v.text, c.text);
    }
  }
}

// The reader's fast paths: numbers read eight digits at a time (runs of up to 16 digits, the
// field's neighbour starting with digits, the scaled integer beside decimal text), ASCII text
// handed out as a view with a non-ASCII byte only at its end, dates around leap days.
TEST_F(DbfFormats, FastPathsAgreeWithTheGeneralRules) {
  // N(9) "123456789" is followed by N(4, 1) "12.5" and C(3) "7ab": no blank between them.
  std::string rec = std::string(" ") + "123456789" + "12.5" + "9876543210123456" +
                    "12345678901234567" + "-1234567.1234567" + "  12345678901.1234567" +
                    "abc\xE9" + "abcdefgh  \xE9     " + "20000229" + "19000229" + "00010101" + "99991231";
  auto t = TDBFDBase::OpenTable(Write(
      "fast.dbf", BuildDbf(0x03,
                           {{"A", 'N', 9}, {"B", 'N', 4, 1}, {"C", 'N', 16}, {"D", 'N', 17},
                            {"E", 'N', 16, 7}, {"F", 'N', 21, 7}, {"G", 'C', 4}, {"H", 'C', 16},
                            {"I", 'D', 8}, {"J", 'D', 8}, {"K", 'D', 8}, {"L", 'D', 8}},
                           {rec}, 0x03)));
  t->First();
  ASSERT_FALSE(t->Eof());
  TDBFValue v = t->GetFieldValue(0);
  EXPECT_EQ(v.kind, TDBFValueKind::kInteger);
  EXPECT_EQ(v.integer, 123456789);
  v = t->GetFieldValue(1);
  EXPECT_EQ(v.kind, TDBFValueKind::kDecimal);
  EXPECT_EQ(v.text, "12.5");
  EXPECT_TRUE(v.scaled);
  EXPECT_EQ(v.scale, 1);
  EXPECT_EQ(v.integer, 125);
  v = t->GetFieldValue(2);
  EXPECT_EQ(v.kind, TDBFValueKind::kInteger);
  EXPECT_EQ(v.integer, 9876543210123456);
  v = t->GetFieldValue(3);
  EXPECT_EQ(v.kind, TDBFValueKind::kInteger);
  EXPECT_EQ(v.integer, 12345678901234567);
  v = t->GetFieldValue(4);
  EXPECT_EQ(v.kind, TDBFValueKind::kDecimal);
  EXPECT_EQ(v.text, "-1234567.1234567");
  EXPECT_TRUE(v.scaled);
  EXPECT_EQ(v.scale, 7);
  EXPECT_EQ(v.integer, -12345671234567);
  v = t->GetFieldValue(5);  // 18 digits: text only
  EXPECT_EQ(v.kind, TDBFValueKind::kDecimal);
  EXPECT_EQ(v.text, "12345678901.1234567");
  v = t->GetFieldValue(6);
  EXPECT_EQ(v.kind, TDBFValueKind::kText);
  EXPECT_EQ(v.text, "abc\xC3\xA9");
  v = t->GetFieldValue(7);
  EXPECT_EQ(v.text, "abcdefgh  \xC3\xA9");
  v = t->GetFieldValue(8);
  EXPECT_EQ(v.kind, TDBFValueKind::kDate);
  EXPECT_EQ(v.dateTime, Ymd(2000, 2, 29));
  v = t->GetFieldValue(9);
  EXPECT_TRUE(v.IsNull());
  EXPECT_TRUE(v.invalid);
  EXPECT_EQ(t->GetFieldValue(10).dateTime, Ymd(1, 1, 1));
  EXPECT_EQ(t->GetFieldValue(11).dateTime, Ymd(9999, 12, 31));
}

TEST_F(DbfFormats, DatesAndLogicals) {
  struct Case {
    const char* date;
    char logical;
    bool dateNull, dateInvalid;
    int logicalState;  // 1 true, 0 false, -1 null, -2 invalid
  } cases[] = {
      {"20240229", 'T', false, false, 1},
      {"        ", 'F', true, false, 0},
      {"00000000", 'y', true, true, 1},
      {"20230229", 'n', true, true, 0},  // no 29 February in 2023
      {"2024-1-1", '?', true, true, -1},
      {"20241301", ' ', true, true, -1},
      {"19991231", 'X', false, false, -2},
  };
  for (const auto& c : cases) {
    std::string rec = std::string(" ") + c.date + c.logical;
    auto t = TDBFDBase::OpenTable(
        Write("d.dbf", BuildDbf(0x03, {{"DAY", 'D', 8}, {"OK", 'L', 1}}, {rec})));
    t->First();
    SCOPED_TRACE(rec);
    TDBFValue d = t->GetFieldValue(0);
    EXPECT_EQ(d.IsNull(), c.dateNull);
    EXPECT_EQ(d.invalid, c.dateInvalid);
    TDBFValue l = t->GetFieldValue(1);
    if (c.logicalState >= 0) {
      EXPECT_EQ(l.kind, TDBFValueKind::kLogical);
      EXPECT_EQ(l.logical, c.logicalState == 1);
    } else {
      EXPECT_TRUE(l.IsNull());
      EXPECT_EQ(l.invalid, c.logicalState == -2);
    }
  }
  auto t = TDBFDBase::OpenTable(Write("d.dbf", BuildDbf(0x03, {{"DAY", 'D', 8}}, {" 00000000"})));
  t->First();
  t->GetFieldValue(0);
  ASSERT_EQ(t->Warnings().messages.size(), 1u);
  EXPECT_EQ(t->Warnings().messages[0],
            "Invalid data for the field \"DAY\" in " + dir_.File("d.dbf") + ", record 1: not a calendar date \"00000000\"");
  TDBFReadOptions strict;
  strict.throwOnDataErrors = true;
  auto s = TDBFDBase::OpenTable(dir_.File("d.dbf"), strict);
  s->First();
  EXPECT_THROW(s->GetFieldValue(0), FormatError);
}

// dBase VII (0x04, 68-byte header with driver name, 48-byte descriptors): I is big-endian with
// the sign bit inverted, + is big-endian AND 0x7FFFFFFF, O is a big-endian sortable double,
// @ a big-endian double of milliseconds since 0001-01-01 counted from day 1.
TEST_F(DbfFormats, DBaseSevenBinaryFields) {
  auto be64 = [](uint64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[i] = static_cast<char>(v >> (56 - 8 * i));
    return s;
  };
  auto sortable = [](double d) {  // the layout's encoding: non-negative sets the top bit, negative inverts
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    return d >= 0 ? bits | (1ull << 63) : ~bits;
  };
  auto stampMs = [](int y, int m, int d, int64_t ms) {
    int64_t days = DaysFromCivil(y, m, d) - DaysFromCivil(1, 1, 1) + 1;
    double v = static_cast<double>(days * 86'400'000 + ms);
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return bits;
  };
  std::vector<std::string> recs = {
      " " + test::Be32Bytes(0x80000005) + test::Be32Bytes(0x80000001) + be64(sortable(-1.5)) +
          be64(stampMs(2000, 1, 1, 43'200'000)),
      " " + test::Be32Bytes(0x7FFFFFFB) + test::Be32Bytes(0x80000002) + be64(sortable(2.25)) +
          be64(0),
      " " + test::Be32Bytes(0) + test::Be32Bytes(0x80000003) + be64(0) + be64(stampMs(1, 1, 1, 0)),
  };
  auto t = TDBFDBase::OpenTable(
      Write("db7.dbf", BuildDbf(0x04, {{"QTY", 'I', 4}, {"ID", '+', 4}, {"WEIGHT", 'O', 8}, {"STAMP", '@', 8}},
                                recs, 0, true, "DB866RU0")),
      {});
  EXPECT_EQ(t->DBFFormat(), TDBFFormat::dfdBaseVII);
  EXPECT_EQ(t->TextCodePage(), 866);
  t->First();
  EXPECT_EQ(t->GetFieldValue(0).integer, 5);
  EXPECT_EQ(t->GetFieldValue(1).integer, 1);
  EXPECT_EQ(t->GetFieldValue(2).real, -1.5);
  EXPECT_EQ(t->GetFieldValue(3).dateTime, Ymd(2000, 1, 1, 43'200'000));
  t->Next();
  EXPECT_EQ(t->GetFieldValue(0).integer, -5);
  EXPECT_EQ(t->GetFieldValue(2).real, 2.25);
  EXPECT_TRUE(t->GetFieldValue(3).IsNull());  // eight zero bytes: no value
  EXPECT_FALSE(t->GetFieldValue(3).invalid);
  t->Next();
  EXPECT_TRUE(t->GetFieldValue(0).IsNull());  // never written
  EXPECT_EQ(t->GetFieldValue(2).real, 0.0);
  EXPECT_EQ(t->GetFieldValue(3).dateTime, Ymd(1, 1, 1));
  EXPECT_EQ(t->Warnings().count, 0u);
}

// Visual FoxPro T: Julian day number, then milliseconds since midnight (little-endian).
TEST_F(DbfFormats, VisualFoxProDateTime) {
  const uint32_t julian2000 = 2'451'545;  // 2000-01-01
  auto t = TDBFDBase::OpenTable(Write(
      "t.dbf", BuildDbf(0x30, {{"STAMP", 'T', 8}},
                        {" " + test::Le32Bytes(julian2000) + test::Le32Bytes(43'200'000),
                         " " + std::string(8, '\0'),
                         " " + test::Le32Bytes(julian2000) + test::Le32Bytes(86'400'000)})));
  t->First();
  EXPECT_EQ(t->GetFieldValue(0).dateTime, Ymd(2000, 1, 1, 43'200'000));
  t->Next();
  EXPECT_TRUE(t->GetFieldValue(0).IsNull());
  t->Next();
  EXPECT_TRUE(t->GetFieldValue(0).invalid);  // a day has fewer milliseconds
}

// HiPer-Six (0xE5): the record holds a 10-byte reference (word 1, 32-bit length, 32-bit block);
// the .smt header holds next free block, block size and "SIxMemo"; values carry no header.
TEST_F(DbfFormats, HiPerSixMemo) {
  std::string smt(512, '\0');
  test::PutLe32(smt, 0, 9);
  test::PutLe32(smt, 4, 64);
  smt.replace(8, 7, "SIxMemo");
  smt += "Hello \x8F" + std::string(57, '\0');  // block 8, code page 866
  auto ref = [](uint16_t marker, uint32_t length, uint32_t block) {
    std::string r(10, '\0');
    test::PutLe16(r, 0, marker);
    test::PutLe32(r, 2, length);
    test::PutLe32(r, 6, block);
    return r;
  };
  Write("six.smt", smt);
  auto t = TDBFDBase::OpenTable(
      Write("six.dbf", BuildDbf(0xE5, {{"NOTE", 'M', 10}},
                                {" " + ref(1, 7, 8), " " + ref(0, 7, 8), " " + ref(1, 7, 999)}, 0x65)));
  EXPECT_EQ(t->DBFFormat(), TDBFFormat::dfHiPerSix);
  ASSERT_TRUE(t->HasMemoFile());
  EXPECT_EQ(t->MemoFile()->BlockSize(), 64u);
  t->First();
  EXPECT_EQ(t->GetFieldValue(0).text, "Hello П");
  t->Next();
  EXPECT_TRUE(t->GetFieldValue(0).IsNull());
  t->Next();
  EXPECT_TRUE(t->GetFieldValue(0).invalid);  // block past the end of the memo file
}

// Codebase: FoxPro layout without the deletion byte; chosen explicitly, never detected.
TEST_F(DbfFormats, CodebaseHasNoDeletionByte) {
  std::string fpt(512, '\0');
  test::PutBe32(fpt, 0, 9);
  fpt[7] = 64;
  fpt += test::Be32Bytes(1) + test::Be32Bytes(3) + "abc" + std::string(53, '\0');
  Write("cb.fpt", fpt);
  std::string path = Write("cb.dbf", BuildDbf(0xF5, {{"NAME", 'C', 4}, {"NOTE", 'M', 10}},
                                               {"*abc         8", "x            0"}, 0, false, "", false));
  TDBFReadOptions options;
  options.format = TDBFFormat::dfCodebase;
  auto t = TDBFDBase::OpenTable(path, options);
  EXPECT_EQ(t->DBFFormat(), TDBFFormat::dfCodebase);
  EXPECT_EQ(t->Field(0).offset, 0u);
  t->First();
  EXPECT_FALSE(t->RecordDeleted());
  EXPECT_EQ(t->GetFieldValue(0).text, "*abc");
  EXPECT_EQ(t->GetFieldValue(1).text, "abc");
  t->Next();
  EXPECT_TRUE(t->GetFieldValue(1).IsNull());  // reference "0"
}

// Clipper .dbt: values either with an FF FF 80 00 + total-length header or dBase III style
// ended by 0x1A; both are read. dBase IV .dbt: FF FF 08 00 + total length (8 = empty).
TEST_F(DbfFormats, ClipperAndDBaseFourMemoLayouts) {
  std::string dbt(512, '\0');
  test::PutLe32(dbt, 0, 4);
  std::string b1 = std::string("\xFF\xFF\x80\x00", 4) + test::Le32Bytes(8 + 5) + "hello";
  std::string b2 = std::string("plain text\x1A\x1A");
  std::string b3 = std::string("\xFF\x00\x00\x00", 4) + test::Le32Bytes(8 + 2) + "hi";  // only byte 0 is FF
  for (auto* b : {&b1, &b2, &b3}) dbt += *b + std::string(512 - b->size(), '\0');
  Write("clp.dbt", dbt);
  TDBFReadOptions options;
  options.format = TDBFFormat::dfClipper;
  auto t = TDBFDBase::OpenTable(
      Write("clp.dbf", BuildDbf(0x83, {{"NOTE", 'M', 10}}, {"          1", "          2", "          3"})),
      options);
  t->First();
  EXPECT_EQ(t->GetFieldValue(0).text, "hello");
  t->Next();
  EXPECT_EQ(t->GetFieldValue(0).text, "plain text");
  t->Next();
  EXPECT_EQ(t->GetFieldValue(0).text, "hi");

  std::string iv(512, '\0');
  test::PutLe32(iv, 0, 3);
  test::PutLe16(iv, 20, 512);
  std::string e1 = std::string("\xFF\xFF\x08\x00", 4) + test::Le32Bytes(8);
  std::string e2 = std::string("\xFF\xFF\x08\x00", 4) + test::Le32Bytes(8 + 600) + std::string(600, 'z');
  iv += e1 + std::string(512 - e1.size(), '\0') + e2;
  Write("iv.dbt", iv);
  auto t4 = TDBFDBase::OpenTable(
      Write("iv.dbf", BuildDbf(0x8B, {{"NOTE", 'M', 10}}, {"          1", "          2"})));
  EXPECT_EQ(t4->DBFFormat(), TDBFFormat::dfdBaseV);
  t4->First();
  EXPECT_EQ(t4->GetFieldValue(0).kind, TDBFValueKind::kText);
  EXPECT_EQ(t4->GetFieldValue(0).text, "");
  t4->Next();
  EXPECT_EQ(t4->GetFieldValue(0).text, std::string(600, 'z'));  // spans two blocks
}

// Memo values are read through a read-ahead window: values of every size (empty, inside one
// window, straddling its end, larger than it) read the same in file order, backwards and in
// jumps; a dBase III value ended by 0x1A is found past the window's end too.
TEST_F(DbfFormats, MemoValuesReadInAnyOrder) {
  const uint32_t blockSize = 64;
  std::string fpt(512, '\0');
  fpt[7] = static_cast<char>(blockSize);  // bytes 6..7: the block size, big-endian
  std::vector<std::string> values;
  std::vector<std::string> records;
  for (int i = 0; i < 60; ++i) {
    size_t size = i % 7 == 0 ? 0 : i % 11 == 0 ? 70000 + i * 13 : size_t(i) * 997 % 30000;
    std::string text(size, '\0');
    for (size_t k = 0; k < size; ++k) text[k] = static_cast<char>('a' + (k * 7 + size_t(i)) % 26);
    const uint32_t block = static_cast<uint32_t>(fpt.size() / blockSize);
    std::string stored = test::Be32Bytes(1) + test::Be32Bytes(static_cast<uint32_t>(size)) + text;
    stored.resize((stored.size() + blockSize - 1) / blockSize * blockSize, '\0');
    fpt += stored;
    std::string ref = std::to_string(block);
    records.push_back(" " + std::string(10 - ref.size(), ' ') + ref);
    values.push_back(text);
  }
  test::PutBe32(fpt, 0, static_cast<uint32_t>(fpt.size() / blockSize));
  Write("w.fpt", fpt);
  auto t = TDBFDBase::OpenTable(Write("w.dbf", BuildDbf(0xF5, {{"NOTE", 'M', 10}}, records)));
  ASSERT_TRUE(t->HasMemoFile());
  std::vector<int> order;
  for (int i = 0; i < 60; ++i) order.push_back(i);
  for (int i = 59; i >= 0; --i) order.push_back(i);
  for (int i = 0; i < 60; ++i) order.push_back((i * 37) % 60);
  for (int recNo : order) {
    t->SetRecNo(recNo);
    TDBFValue v = t->GetFieldValue(0);
    ASSERT_EQ(v.text.size(), values[size_t(recNo)].size()) << "record " << recNo;
    ASSERT_TRUE(v.text == values[size_t(recNo)]) << "record " << recNo;
  }

  // dBase III: a 100,000-byte value ended by 0x1A, then a short one after it.
  std::string dbt(512, '\0');
  std::string longText(100000, 'q');
  dbt += longText + "\x1A\x1A";
  dbt.resize((dbt.size() + 511) / 512 * 512, '\0');
  const uint32_t second = static_cast<uint32_t>(dbt.size() / 512);
  dbt += std::string("short\x1A");
  test::PutLe32(dbt, 0, second + 1);
  Write("l.dbt", dbt);
  std::string ref2 = std::to_string(second);
  auto t3 = TDBFDBase::OpenTable(Write(
      "l.dbf", BuildDbf(0x83, {{"NOTE", 'M', 10}},
                        {"          1", " " + std::string(10 - ref2.size(), ' ') + ref2})));
  t3->SetRecNo(1);
  EXPECT_EQ(t3->GetFieldValue(0).text, "short");
  t3->First();
  EXPECT_TRUE(t3->GetFieldValue(0).text == longText);
  t3->Next();
  EXPECT_EQ(t3->GetFieldValue(0).text, "short");
}

// The version byte decides; field letters only for the dBase III group (0x03/0x83).
TEST_F(DbfFormats, FormatDetection) {
  struct Case {
    uint8_t version;
    char letter;
    uint8_t length;
    TDBFFormat format;
  } cases[] = {
      {0x03, 'C', 5, TDBFFormat::dfdBaseIII}, {0x03, 'F', 5, TDBFFormat::dfdBaseV},
      {0x03, 'Y', 8, TDBFFormat::dfVisualFoxPro}, {0xF5, 'F', 5, TDBFFormat::dfFoxPro2},
      {0xF5, 'C', 5, TDBFFormat::dfFoxPro2}, {0x30, 'C', 5, TDBFFormat::dfVisualFoxPro},
      {0x8B, 'C', 5, TDBFFormat::dfdBaseV}, {0xE5, 'C', 5, TDBFFormat::dfHiPerSix},
      {0x02, 'C', 5, TDBFFormat::dfdBaseIII},
  };
  for (const auto& c : cases) {
    std::string path = Write("f.dbf", BuildDbf(c.version, {{"X", c.letter, c.length}}, {}));
    EXPECT_EQ(TDBFDBase::DetectFormat(path), c.format) << int(c.version) << c.letter;
    if (c.format != TDBFFormat::dfdBaseV || c.letter != 'F') {
      EXPECT_EQ(TDBFDBase::OpenTable(path)->DBFFormat(), c.format);
    }
  }
}

// Visual FoxPro null flags: a V/Q field takes a has-length bit, then a nullable field its null bit.
TEST_F(DbfFormats, VisualFoxProNullAndLengthBits) {
  std::vector<FieldSpec> fields = {{"NICK", 'V', 6, 0, 0x02}, {"QTY", 'I', 4, 0, 0x02},
                                   {"_NullFlags", '0', 1, 0, 0x05}};
  // bit 0: NICK has-length, bit 1: NICK null, bit 2: QTY null
  std::string r1 = std::string(" ab") + std::string(3, '\0') + '\x02' + test::Le32Bytes(7) + '\x01';
  std::string r2 = std::string(" abcdef") + test::Le32Bytes(0) + '\x06';
  auto t = TDBFDBase::OpenTable(Write("v.dbf", BuildDbf(0x30, fields, {r1, r2})));
  EXPECT_EQ(t->NullMaskFieldIndex(), 2);
  EXPECT_TRUE(t->Field(2).hidden);
  t->First();
  EXPECT_EQ(t->GetFieldValue(0).text, "ab");
  EXPECT_EQ(t->GetFieldValue(1).integer, 7);
  t->Next();
  EXPECT_TRUE(t->GetFieldValue(0).IsNull());
  EXPECT_TRUE(t->GetFieldValue(1).IsNull());
}

// Records the header announces but the file lacks are not read (and the file is not touched).
TEST_F(DbfFormats, ShortFileReadsThePresentRecords) {
  std::string bytes = BuildDbf(0x03, {{"NAME", 'C', 3}}, {" abc", " def"});
  test::PutLe32(bytes, 4, 5);
  std::string path = Write("short.dbf", bytes);
  auto t = TDBFDBase::OpenTable(path);
  EXPECT_EQ(t->HeaderRecordCount(), 5);
  EXPECT_EQ(t->RecordCount(), 2);
  EXPECT_EQ(t->Warnings().count, 0u);
  EXPECT_TRUE(t->Warnings().shortFile);
  int n = 0;
  for (t->First(); !t->Eof(); t->Next()) ++n;
  EXPECT_EQ(n, 2);
  t.reset();
  EXPECT_EQ(test::ReadWholeFile(path), bytes);
}

// Chunked reads: records spread over several buffers and random access read the same values.
TEST_F(DbfFormats, SmallReadBufferAndRandomAccess) {
  std::vector<std::string> recs;
  for (int i = 0; i < 50; ++i) {
    char b[16];
    std::snprintf(b, sizeof b, " %05d", i);
    recs.push_back(b);
  }
  TDBFReadOptions options;
  options.readBufferBytes = 13;  // two records per read
  auto t = TDBFDBase::OpenTable(Write("many.dbf", BuildDbf(0x03, {{"N", 'N', 5}}, recs)), options);
  int64_t expect = 0;
  for (t->First(); !t->Eof(); t->Next()) EXPECT_EQ(t->GetFieldValue(0).integer, expect++);
  EXPECT_EQ(expect, 50);
  t->SetRecNo(37);
  EXPECT_EQ(t->GetFieldValue(0).integer, 37);
  t->SetRecNo(3);
  EXPECT_EQ(t->GetFieldValue(0).integer, 3);
}

TEST_F(DbfFormats, FieldNamesAndCase) {
  TDBFReadOptions options;
  options.identifierCase = TDBFIdentifierCase::icLower;
  auto t = TDBFDBase::OpenTable(Write("n.dbf", BuildDbf(0x03, {{"CustName", 'C', 3}}, {})), options);
  EXPECT_EQ(t->Field(0).name, "custname");
  EXPECT_EQ(t->GetFieldNo("CUSTNAME"), 0);
  EXPECT_EQ(t->GetFieldNo("other"), -1);
  t->First();
  EXPECT_TRUE(t->Eof());
  EXPECT_EQ(TDBFDBase::TableFileName(dir_.File("n")), dir_.File("n.dbf"));
}

}  // namespace
}  // namespace veltrastor
