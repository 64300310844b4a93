// The decoders of C and N fields read 8 or 16 bytes at a time (blank trimming, the ASCII check
// and digit runs by masks), and single-byte code pages decode 8 bytes at a time. These tests
// walk every field length around those steps with a reference written out byte by byte here:
// all-blank values, blanks inside text, control characters, a non-ASCII byte at every
// position, numbers of every digit count with signs and decimals, and the usual irregular
// forms. Each table is also read with a buffer of a single record, so that every value is the
// last one before the end of the read buffer (a load past the buffer would show under ASan).
// Every table here, and every fixture table the reader opens, is also read by the whole-record
// calls (GetRecordValues, GetFieldValues), which must give what GetFieldValue gives field by
// field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/DbfTable.h"
#include "DbfBuilder.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

using test::BuildDbf;

// Every member of the two values equal (doubles bit for bit, texts byte for byte).
::testing::AssertionResult SameValue(const TDBFValue& a, const TDBFValue& b) {
  uint64_t realA, realB;
  std::memcpy(&realA, &a.real, 8);
  std::memcpy(&realB, &b.real, 8);
  if (a.kind == b.kind && a.invalid == b.invalid && a.logical == b.logical && a.scaled == b.scaled &&
      a.scale == b.scale && a.integer == b.integer && realA == realB && a.dateTime == b.dateTime &&
      a.text == b.text)
    return ::testing::AssertionSuccess();
  auto show = [](const TDBFValue& v) {
    return "kind " + std::to_string(int(v.kind)) + (v.invalid ? " invalid" : "") + " logical " +
           std::to_string(v.logical) + " scaled " + std::to_string(v.scaled) + "/" + std::to_string(v.scale) +
           " integer " + std::to_string(v.integer) + " real " + std::to_string(v.real) + " date " +
           std::to_string(v.dateTime.days) + "/" + std::to_string(v.dateTime.ms) + " text \"" +
           std::string(v.text) + "\"";
  };
  return ::testing::AssertionFailure() << show(a) << " against " << show(b);
}

// Reads the table at `path` three ways in step: GetFieldValue field by field; GetRecordValues;
// and GetFieldValues over the fields in reverse order with a read buffer of one record. Every
// value (checked after the whole record was decoded, so that a value overwritten by a later
// field shows), the deletion marks and the invalid values counted must be the same.
void ExpectWholeRecordCallsMatch(const std::string& path, const TDBFReadOptions& options = {}) {
  SCOPED_TRACE(path);
  auto byField = TDBFDBase::OpenTable(path, options);
  auto byRecord = TDBFDBase::OpenTable(path, options);
  TDBFReadOptions tiny = options;
  tiny.readBufferBytes = 1;
  auto bySelection = TDBFDBase::OpenTable(path, tiny);
  const int n = byField->FieldCount();
  std::vector<TDBFValue> record(static_cast<size_t>(n)), selected(static_cast<size_t>(n));
  std::vector<int> reversed;
  for (int i = n - 1; i >= 0; --i) reversed.push_back(i);
  byRecord->First();
  bySelection->First();
  for (byField->First(); !byField->Eof(); byField->Next(), byRecord->Next(), bySelection->Next()) {
    const int64_t r = byField->RecNo();
    ASSERT_FALSE(byRecord->Eof()) << "record " << r;
    ASSERT_FALSE(bySelection->Eof()) << "record " << r;
    ASSERT_EQ(byRecord->RecNo(), r);
    ASSERT_EQ(bySelection->RecNo(), r);
    EXPECT_EQ(byRecord->RecordDeleted(), byField->RecordDeleted()) << "record " << r;
    byRecord->GetRecordValues(record.data());
    bySelection->GetFieldValues(reversed.data(), reversed.size(), selected.data());
    for (int i = 0; i < n; ++i) {
      const TDBFValue one = byField->GetFieldValue(i);
      EXPECT_TRUE(SameValue(record[static_cast<size_t>(i)], one)) << "record " << r << ", field " << i;
      EXPECT_TRUE(SameValue(selected[static_cast<size_t>(n - 1 - i)], one)) << "record " << r << ", field " << i;
    }
  }
  EXPECT_TRUE(byRecord->Eof());
  EXPECT_TRUE(bySelection->Eof());
  EXPECT_EQ(byRecord->Warnings().count, byField->Warnings().count);
  EXPECT_EQ(byRecord->Warnings().messages, byField->Warnings().messages);
  EXPECT_EQ(bySelection->Warnings().count, byField->Warnings().count);
}

class DbfDecodeEdges : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    test::WriteWholeFile(dir_.File(name), bytes);
    return dir_.File(name);
  }
  // The table read twice: with the default buffer and with one record per read.
  std::vector<std::unique_ptr<TDBFDBase>> OpenBoth(const std::string& path) {
    std::vector<std::unique_ptr<TDBFDBase>> tables;
    tables.push_back(TDBFDBase::OpenTable(path));
    TDBFReadOptions tiny;
    tiny.readBufferBytes = 1;
    tables.push_back(TDBFDBase::OpenTable(path, tiny));
    return tables;
  }
  test::TempDir dir_;
};

// Windows-1252 bytes used below, as UTF-8.
std::string Utf8Of1252(unsigned char c) {
  switch (c) {
    case 0xE9: return "\xC3\xA9";      // é
    case 0x80: return "\xE2\x82\xAC";  // €
    case 0xDF: return "\xC3\x9F";      // ß
    default: return std::string(1, static_cast<char>(c));
  }
}

// What a C field holds: the bytes without trailing bytes 0x00..0x20, as UTF-8.
std::string ExpectedText(const std::string& raw) {
  size_t n = raw.size();
  while (n > 0 && static_cast<unsigned char>(raw[n - 1]) <= ' ') --n;
  std::string out;
  for (size_t i = 0; i < n; ++i) out += Utf8Of1252(static_cast<unsigned char>(raw[i]));
  return out;
}

std::string Pad(std::string s, size_t len) {
  s.resize(len, ' ');
  return s;
}

std::string Letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
  return s;
}

TEST_F(DbfDecodeEdges, CharacterFieldsOfEveryLengthAroundTheSteps) {
  for (uint8_t len = 1; len <= 70; ++len) {
    SCOPED_TRACE("field length " + std::to_string(len));
    std::vector<std::string> values;
    values.push_back(std::string(len, ' '));   // all blank
    values.push_back(std::string(len, '\0'));  // zero bytes count as blanks
    values.push_back(Letters(len));            // no padding at all
    for (size_t k : {size_t(1), size_t(len / 2), size_t(len - 1)})
      values.push_back(Pad(Letters(k), len));
    values.push_back(Pad(" a  b ", len).substr(0, len));  // leading and inner blanks
    if (len >= 3) values.push_back(Pad(Letters(len - 3) + "\t\x01", len));  // trailing controls
    if (len >= 2) values.push_back(Pad(std::string(len - 2, 'x') + "\x01" "y", len));  // inner control
    // A non-ASCII byte at every position, with and without blanks after the text.
    for (size_t i = 0; i < len; ++i) {
      std::string full(len, 'x');
      full[i] = static_cast<char>(0xE9);
      values.push_back(full);
      std::string shortText = Pad(std::string(i + 1, 'y'), len);
      shortText[i] = static_cast<char>(i % 2 ? 0x80 : 0xDF);
      values.push_back(shortText);
    }
    std::vector<std::string> records;
    for (const auto& v : values) records.push_back(" " + v);
    const std::string path =
        Write("c" + std::to_string(len) + ".dbf", BuildDbf(0x03, {{"T", 'C', len}}, records, 0x03));
    ExpectWholeRecordCallsMatch(path);
    for (auto& table : OpenBoth(path)) {
      ASSERT_EQ(table->TextCodePage(), 1252);
      ASSERT_EQ(table->RecordCount(), static_cast<int64_t>(values.size()));
      int64_t r = 0;
      for (table->First(); !table->Eof(); table->Next(), ++r) {
        const TDBFValue v = table->GetFieldValue(0);
        ASSERT_EQ(v.kind, TDBFValueKind::kText) << "record " << r;
        EXPECT_EQ(std::string(v.text), ExpectedText(values[static_cast<size_t>(r)])) << "record " << r;
      }
    }
  }
}

// The whole-record loop loads C fields in 16-byte blocks: what follows the field (here a field
// of non-ASCII letters, then the next record) never counts as its text, at the lengths where the
// number of blocks changes.
TEST_F(DbfDecodeEdges, CharacterFieldsFollowedByHighBytes) {
  for (uint8_t len : {1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 62, 63, 64, 65}) {
    SCOPED_TRACE("field length " + std::to_string(len));
    std::vector<std::string> values = {std::string(len, ' '), Pad("a", len), Letters(len),
                                       Pad(Letters(len - 1) + "\xE9", len).substr(0, len)};
    std::vector<std::string> records;
    for (const auto& v : values) records.push_back(" " + v + "\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9");
    const std::string path =
        Write("h" + std::to_string(len) + ".dbf", BuildDbf(0x03, {{"T", 'C', len}, {"H", 'C', 8}}, records, 0x03));
    ExpectWholeRecordCallsMatch(path);
    auto table = TDBFDBase::OpenTable(path);
    std::vector<TDBFValue> row(2);
    int64_t r = 0;
    for (table->First(); !table->Eof(); table->Next(), ++r) {
      table->GetRecordValues(row.data());
      EXPECT_EQ(std::string(row[0].text), ExpectedText(values[static_cast<size_t>(r)])) << "record " << r;
      EXPECT_EQ(std::string(row[1].text), ExpectedText(std::string(8, '\xE9'))) << "record " << r;
    }
  }
}

// Digits "123456789123..." (no leading zero).
std::string Digits(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += static_cast<char>('1' + i % 9);
  return s;
}

TEST_F(DbfDecodeEdges, NumbersOfEveryDigitCountAndLength) {
  for (uint8_t len = 1; len <= 24; ++len) {
    for (uint8_t decimals : {0, 1, 2, 4, 8, 9, 15, 16, 17}) {
      if (decimals != 0 && decimals + 2 > len) continue;
      SCOPED_TRACE("N(" + std::to_string(len) + "," + std::to_string(decimals) + ")");
      struct Case {
        std::string text;  // right-aligned into the field
        bool negative;
        size_t intDigits;
      };
      std::vector<Case> cases;
      const size_t room = decimals ? len - decimals - 1u : len;
      for (bool negative : {false, true}) {
        for (size_t k = 1; k + negative <= room; ++k) {
          std::string t = (negative ? "-" : "") + Digits(k);
          if (decimals) t += "." + Digits(decimals);
          cases.push_back({t, negative, k});
        }
      }
      // The field first in the record, and after a field of 7 bytes (where a record's loop reads
      // short fields from the eight bytes that end with them).
      for (const bool lead : {false, true}) {
        const std::string before = lead ? "abcdefg" : "";
        std::vector<std::string> records;
        for (const auto& c : cases) records.push_back(" " + before + std::string(len - c.text.size(), ' ') + c.text);
        records.push_back(" " + before + std::string(len, ' '));  // blank
        std::vector<test::FieldSpec> fields = {{"N", 'N', len, decimals}};
        if (lead) fields.insert(fields.begin(), {"A", 'C', 7});
        const int field = lead ? 1 : 0;
        const std::string path = Write("n" + std::to_string(len) + "_" + std::to_string(decimals) + (lead ? "l" : "") +
                                       ".dbf", BuildDbf(0x03, fields, records));
        ExpectWholeRecordCallsMatch(path);
        for (auto& table : OpenBoth(path)) {
          int64_t r = 0;
          for (table->First(); !table->Eof(); table->Next(), ++r) {
            const TDBFValue v = table->GetFieldValue(field);
            if (static_cast<size_t>(r) == cases.size()) {
              EXPECT_TRUE(v.IsNull());
              EXPECT_FALSE(v.invalid);
              continue;
            }
            const Case& c = cases[static_cast<size_t>(r)];
            SCOPED_TRACE("\"" + c.text + "\"");
            if (decimals == 0 && c.intDigits <= 19) {  // "123...": 19 digits still fit int64
              ASSERT_EQ(v.kind, TDBFValueKind::kInteger);
              EXPECT_EQ(v.integer, std::stoll(c.text));
              continue;
            }
            ASSERT_EQ(v.kind, TDBFValueKind::kDecimal);
            EXPECT_EQ(std::string(v.text), c.text);
            if (c.intDigits + decimals <= 16) {
              EXPECT_TRUE(v.scaled);
            }
            if (v.scaled) {
              std::string all = c.text;
              all.erase(std::remove(all.begin(), all.end(), '.'), all.end());
              EXPECT_EQ(v.scale, decimals);
              EXPECT_EQ(v.integer, std::stoll(all));
            }
          }
        }
      }
    }
  }
}

TEST_F(DbfDecodeEdges, IrregularNumbers) {
  struct Case {
    uint8_t len, decimals;
    std::string stored;  // the whole field
    TDBFValueKind kind;
    std::string text;    // kDecimal
    int64_t integer;     // kInteger
    bool invalid = false;
  };
  const std::vector<Case> cases = {
      {5, 0, "  007", TDBFValueKind::kInteger, "", 7},
      {5, 0, "   +5", TDBFValueKind::kInteger, "", 5},
      {5, 0, "   -0", TDBFValueKind::kInteger, "", 0},
      {5, 0, "12   ", TDBFValueKind::kInteger, "", 12},
      {6, 2, "-0.00 ", TDBFValueKind::kDecimal, "0.00", 0},
      {6, 2, " -0.00", TDBFValueKind::kDecimal, "0.00", 0},
      {6, 2, "   1.5", TDBFValueKind::kDecimal, "1.50", 0},
      {6, 2, "    12", TDBFValueKind::kDecimal, "12.00", 0},
      {6, 2, "   .25", TDBFValueKind::kDecimal, "0.25", 0},
      {8, 2, "  012.50", TDBFValueKind::kDecimal, "12.50", 0},
      {8, 0, "1.5E+003", TDBFValueKind::kDecimal, "1500", 0},
      {5, 0, "*****", TDBFValueKind::kNull, "", 0, true},
      {5, 0, " 1 2 ", TDBFValueKind::kNull, "", 0, true},
      {5, 0, "  --1", TDBFValueKind::kNull, "", 0, true},
      {19, 0, "9223372036854775807", TDBFValueKind::kInteger, "", INT64_MAX},
      {20, 0, " 9223372036854775808", TDBFValueKind::kDecimal, "9223372036854775808", 0},
      {20, 2, "12345678901234567.89", TDBFValueKind::kDecimal, "12345678901234567.89", 0},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    ASSERT_EQ(c.stored.size(), c.len) << i;
    SCOPED_TRACE("\"" + c.stored + "\"");
    // The field last in the record and the record last in the file.
    const std::string path = Write("odd" + std::to_string(i) + ".dbf",
                                   BuildDbf(0x03, {{"A", 'C', 3}, {"N", 'N', c.len, c.decimals}},
                                            {" abc" + c.stored}));
    ExpectWholeRecordCallsMatch(path);
    for (auto& table : OpenBoth(path)) {
      table->First();
      const TDBFValue v = table->GetFieldValue(1);
      ASSERT_EQ(v.kind, c.kind);
      EXPECT_EQ(v.invalid, c.invalid);
      if (c.kind == TDBFValueKind::kDecimal) {
        EXPECT_EQ(std::string(v.text), c.text);
      }
      if (c.kind == TDBFValueKind::kInteger) {
        EXPECT_EQ(v.integer, c.integer);
      }
    }
  }
}

// D fields against the calendar of platform/DateTime: every day of the years where the leap
// rules differ (and of the first and last years), the first and last days of every month of
// every year 1..9999, and impossible dates (February 29 of common years, day 31 of short
// months, month 13, day 0, year 0), which read as invalid.
TEST_F(DbfDecodeEdges, DatesOfEveryYear) {
  std::vector<std::string> stored;
  auto add = [&](int y, int m, int d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02d%02d", y, m, d);
    stored.push_back(text);
  };
  for (int y : {1, 4, 100, 400, 1600, 1700, 1899, 1900, 1970, 2000, 2023, 2024, 2100, 9999})
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= 31; ++d) add(y, m, d);
  for (int y = 0; y <= 9999; ++y)
    for (int m = 1; m <= 12; ++m) {
      add(y, m, 1);
      add(y, m, 28 + y % 4);
    }
  add(2024, 13, 1);
  add(2024, 0, 1);
  add(2024, 1, 0);
  std::vector<std::string> records;
  for (const auto& d : stored) records.push_back(" " + d);
  const std::string path = Write("dates.dbf", BuildDbf(0x03, {{"D", 'D', 8}}, records));
  ExpectWholeRecordCallsMatch(path);
  auto table = TDBFDBase::OpenTable(path);
  std::vector<TDBFValue> values(1);
  size_t r = 0;
  for (table->First(); !table->Eof(); table->Next(), ++r) {
    const std::string& text = stored[r];
    const int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(4, 2)), d = std::stoi(text.substr(6, 2));
    DateTime expected;
    const bool valid = y >= 1 && TryEncodeDate(y, m, d, expected);
    table->GetRecordValues(values.data());
    if (valid) {
      ASSERT_EQ(values[0].kind, TDBFValueKind::kDate) << text;
      ASSERT_EQ(values[0].dateTime, expected) << text;
    } else {
      ASSERT_TRUE(values[0].IsNull()) << text;
      ASSERT_TRUE(values[0].invalid) << text;
    }
  }
}

// Every table of the fixture folders that the reader opens (tables written by independent
// tools, indexed tables, and the damaged ones that still open: invalid dates, numbers and memo
// references), read by the whole-record calls and field by field.
TEST_F(DbfDecodeEdges, WholeRecordCallsGiveTheValuesOfEveryFixture) {
  int opened = 0;
  for (const char* folder : {"dbf", "dbf-index", "dbf-malformed"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test::FixturePath(folder))) {
      std::string ext = entry.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (!entry.is_regular_file() || ext != ".dbf") continue;
      const std::string path = entry.path().string();
      try {
        TDBFDBase::OpenTable(path);
      } catch (const std::exception& e) {  // a table the reader refuses has no values to compare
        continue;
      }
      ++opened;
      ExpectWholeRecordCallsMatch(path);
      // The same with every code page forced to one whose text is not ASCII in 0x80..0xFF.
      TDBFReadOptions cyrillic;
      cyrillic.codePage = TDBFCodePage::dpCyrillicANSI;
      ExpectWholeRecordCallsMatch(path, cyrillic);
    }
  }
  EXPECT_GE(opened, 35);
}

}  // namespace
}  // namespace veltrastor
