// Numbers wider than a double through the engine: N and F fields that can hold more digits
// than a double keeps compare, order and aggregate as numbers and still print every stored
// digit; whole-number fields of 19 digits and more are decimals, not BIGINT. And the dBase VII
// field properties (required, default value) in the catalogue.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "../dbf/DbfBuilder.h"
#include "dbf/engine/DBFData.h"

namespace veltrastor {
namespace {

using test::BuildDbf;

// Builds one record of the WIDE table: a blank deletion flag, then D and W each right-aligned in
// 20 characters. An empty n20 leaves W all blanks, as in the fifth record.
std::string Rec(const std::string& d, const std::string& n20) {
  return " " + std::string(20 - d.size(), ' ') + d + std::string(20 - n20.size(), ' ') + n20;
}

class WideNumbers : public ::testing::Test {
 protected:
  void SetUp() override {
    // D is N(20,2) and W is N(20), so each record from Rec is 41 bytes. A double near 1.2e15 steps
    // by 0.25, so the fifth D (...77) and the first D's digits (...78) would round alike if the
    // engine held them as doubles.
    test::WriteWholeFile(dir_.File("wide.dbf"),
                         BuildDbf(0x03, {{"D", 'N', 20, 2}, {"W", 'N', 20}},
                                  {Rec("-1234567890123456.78", "12345678901234567890"), Rec("5.00", "7"),
                                   Rec("-7.00", "-9223372036854775809"), Rec("1000.00", "9999999999999999999"),
                                   Rec("1234567890123456.77", "")}));
    // Connects to the folder, where wide.dbf is queried as the table WIDE.
    c_ = test::Connect(dir_.Path().string());
  }
  // Every result value comes back as text, so each expectation checks the printed digits as well
  // as the order.
  std::vector<std::vector<std::string>> Rows(const std::string& sql) { return test::Rows(*c_, sql); }
  test::TempDir dir_;
  std::unique_ptr<TDBFConnection> c_;
};

TEST_F(WideNumbers, CompareAndOrderAsNumbersAndPrintEveryDigit) {
  using R = std::vector<std::vector<std::string>>;
  // Max and min keep all 18 significant digits and the scale of two.
  EXPECT_EQ(Rows("SELECT max(D), min(D) FROM WIDE"), (R{{"1234567890123456.77", "-1234567890123456.78"}}));
  EXPECT_EQ(Rows("SELECT D FROM WIDE ORDER BY D"),
            (R{{"-1234567890123456.78"}, {"-7.00"}, {"5.00"}, {"1000.00"}, {"1234567890123456.77"}}));
  EXPECT_EQ(Rows("SELECT D FROM WIDE WHERE D > 5 ORDER BY D DESC"), (R{{"1234567890123456.77"}, {"1000.00"}}));
  EXPECT_EQ(Rows("SELECT D FROM WIDE WHERE D < -7.5"), (R{{"-1234567890123456.78"}}));
  EXPECT_EQ(Rows("SELECT D FROM WIDE WHERE D = 5"), (R{{"5.00"}}));
  EXPECT_EQ(Rows("SELECT D FROM WIDE WHERE D BETWEEN -10 AND 10 ORDER BY D"), (R{{"-7.00"}, {"5.00"}}));
  // All five rows count. No stored D equals ...78: the fifth row holds ...77, and the first row is
  // negative.
  EXPECT_EQ(Rows("SELECT count(*) FROM WIDE WHERE D <> 1234567890123456.78"), (R{{"5"}}));
  // Whole numbers beyond 64 bits as well.
  EXPECT_EQ(Rows("SELECT max(W), min(W) FROM WIDE"), (R{{"12345678901234567890", "-9223372036854775809"}}));
  // Both W values above 8 are past the 64-bit signed range. The row with blank W takes no part,
  // and neither do 7 or the negative value.
  EXPECT_EQ(Rows("SELECT W FROM WIDE WHERE W > 8 ORDER BY W"),
            (R{{"9999999999999999999"}, {"12345678901234567890"}}));
  // Arithmetic still works on the text.
  EXPECT_EQ(Rows("SELECT sum(D) > 0 FROM WIDE WHERE D > 0"), (R{{"1"}}));
}

TEST_F(WideNumbers, DescribedAsDecimals) {
  auto q = c_->NewQuery();
  q->SetSQL("SELECT D, W FROM WIDE");
  q->Open();
  ASSERT_EQ(q->FieldCount(), 2);
  // D keeps its declared precision 20 and scale 2 in the field description.
  EXPECT_EQ(q->Field(0).DataType, TDacDataType::Decimal);
  EXPECT_EQ(q->Field(0).NativeType, "NUMERIC");
  EXPECT_EQ(q->Field(0).Precision, 20);
  EXPECT_EQ(q->Field(0).Scale, 2);
  // W has no decimals but 20 digits, which can pass the int64 range (the first record's W does),
  // so it is described as Decimal with scale 0.
  EXPECT_EQ(q->Field(1).DataType, TDacDataType::Decimal);
  EXPECT_EQ(q->Field(1).Precision, 20);
  EXPECT_EQ(q->Field(1).Scale, 0);
  // The Columns catalogue reports the same type, precision and scale, one row per field in field
  // order.
  auto m = c_->OpenMetadata("Columns", {{"TABLE_NAME", "WIDE"}});
  std::vector<std::string> got;
  while (m->Next())
    got.push_back(m->AsString("DATA_TYPE") + " " + m->AsString("DATA_PRECISION") + "," + m->AsString("DATA_SCALE"));
  EXPECT_EQ(got, (std::vector<std::string>{"NUMERIC 20,2", "NUMERIC 20,0"}));
}

// Visual FoxPro currency holds 19 digits (amount x 10,000 in 64 bits): exact text that
// orders and compares as a number.
TEST(WideCurrency, ExactAndNumeric) {
  test::TempDir dir;
  // Stores an amount already multiplied by 10,000 as 8 little-endian bytes after a blank deletion
  // flag. The cast to uint64_t makes shifting negative values well defined and yields their
  // two's-complement bytes.
  auto y = [](int64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[i] = static_cast<char>((static_cast<uint64_t>(v) >> (8 * i)) & 0xFF);
    return " " + s;
  };
  test::WriteWholeFile(dir.File("cash.dbf"),
                       BuildDbf(0x30, {{"Y", 'Y', 8}},
                                {y(-1234567890123456789), y(50000), y(-70000), y(1234567890123456788)}));
  auto c = test::Connect(dir.Path().string());
  using R = std::vector<std::vector<std::string>>;
  EXPECT_EQ(test::Rows(*c, "SELECT max(Y), min(Y) FROM CASH"),
            (R{{"123456789012345.6788", "-123456789012345.6789"}}));
  // Y > 1 keeps the values from 5.0000 up, compared as numbers, and the output keeps four
  // decimals.
  EXPECT_EQ(test::Rows(*c, "SELECT Y FROM CASH WHERE Y > 1 ORDER BY Y"), (R{{"5.0000"}, {"123456789012345.6788"}}));
  EXPECT_EQ(test::Rows(*c, "SELECT Y FROM CASH WHERE Y = -7"), (R{{"-7.0000"}}));
}

// The cases cover equality across trailing zeros, a negative zero, an exponent form and
// surrounding blanks, and order beyond a double's digits. Text that is not a number sorts after
// the number here, and against other text by its characters.
TEST(DecimalCollation, OrdersTextsAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"5", "5.00", 0},         {"-0.0", "0", 0},          {"1e3", "1000", 0},     {"1.0e+20", "100000000000000000000", 0},
      {"-1234567890123456.78", "5", -1}, {"1234567890123456.78", "1234567890123456.77", 1},
      {"0.0012", "0.012", -1},  {"-2", "-10", 1},         {"999", "1000", -1},    {" 7 ", "7", 0},
      {"abc", "5", 1},          {"abc", "abd", -1},        {"", "0", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareDecimalText(c.a, c.b), c.want) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, so every case is checked in both directions.
    EXPECT_EQ(CompareDecimalText(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
}

// dBase VII field properties reach the catalogue: NULLABLE 0 for a required field and its
// default value.
TEST(DbfCatalogue, DBaseSevenRequiredAndDefault) {
  test::TempDir dir;
  std::string s = BuildDbf(0x04, {{"NAME", 'C', 6}, {"QTY", 'N', 6, 2}}, {" Anna    1.50"}, 0, true, "DBWINUS0");
  // Offset of the field terminator: a 68-byte header plus two 48-byte field descriptors gives 164.
  const size_t term = 68 + 2 * 48;
  // Property block: a 16-byte header followed by two 15-byte descriptors, 46 bytes before the
  // default's text is appended.
  std::string block(16 + 2 * 15, '\0');
  test::PutLe16(block, 0, 2);
  test::PutLe16(block, 2, 16);
  // The descriptor at 16 refers to field 1 (NAME) at +2; the one at 31 refers to field 2 (QTY).
  test::PutLe16(block, 16 + 2, 1);
  block[16 + 4] = 1;  // NAME required
  test::PutLe16(block, 31 + 2, 2);
  block[31 + 4] = 4;  // QTY default "  3.25"
  // The default's text offset is block.size() at this point, 46, right after the descriptors. Its
  // length, 6, goes at +13.
  test::PutLe16(block, 31 + 11, block.size());
  test::PutLe16(block, 31 + 13, 6);
  block += "  3.25";
  // The block goes right after the terminator byte.
  s.insert(term + 1, block);
  // Header length at offset 8 becomes 164 + 1 + 52 = 217, so the record starts after the block;
  // otherwise the block's bytes would be read as the record.
  test::PutLe16(s, 8, static_cast<uint32_t>(term + 1 + block.size()));
  test::WriteWholeFile(dir.File("props.dbf"), s);
  auto c = test::Connect(dir.Path().string());
  auto q = c->OpenMetadata("Columns", {{"TABLE_NAME", "PROPS"}});
  std::vector<std::string> got;
  while (q->Next())
    got.push_back(q->AsString("COLUMN_NAME") + " " + q->AsString("NULLABLE") + " [" + q->AsString("DEFAULT_VALUE") +
                  "] " + q->AsString("REQUIRED"));
  // Required NAME reports NULLABLE 0 and no default. QTY's stored "  3.25" comes out without its
  // leading blanks.
  EXPECT_EQ(got, (std::vector<std::string>{"NAME 0 [] 1", "QTY 1 [3.25] 0"}));
}

}  // namespace
}  // namespace veltrastor
