// Number formats: detection, rewriting in "DB", "SQL" and display modes under a point and a
// comma decimal separator, mixed columns, and the literal check.
#include <gtest/gtest.h>

#include "formats/NumberFormatParser.h"
#include "formats/ValueConvertError.h"
#include "FormatsTestSupport.h"

namespace veltrastor {
namespace {

using test::GermanSettings;

struct NumberCase {
  const char* value;
  TNumberFormat format;
  const char* db;       // RewriteNumber(value, format, "DB")
  const char* display;  // RewriteNumber(value, format, "Display")
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.value << '"'; }

using F = TNumberFormat;

// Decimal separator ".".
const NumberCase kPoint[] = {
    {"1,5", F::nfNethedland, "1.5", "1.5"},
    {"1.234,56-", F::nfNethedland, "-1234.56", "-1234.56"},
    {"1,234", F::nfNormal, "1234", "1234"},
    {"0,234", F::nfNethedland, "0.234", "0.234"},
    {"1,234,567.89", F::nfNormal, "1234567.89", "1234567.89"},
    {"12,345.67", F::nfNormal, "12345.67", "12345.67"},  // a point after the comma: grouping
    {"1234.56-", F::nfNormal, "-1234.56", "-1234.56"},
    {"123", F::nfNormal, "123", "123"},
    {"-12.5", F::nfNormal, "-12.5", "-12.5"},
    {"Yes", F::nfBoolean, "1", "1"},
    {"n", F::nfBoolean, "0", "0"},
    {" TRUE ", F::nfBoolean, "1", "1"},
    {"false", F::nfBoolean, "0", "0"},
    {"\xE6\x98\xAF", F::nfBoolean, "1", "1"},  // 是
    {"\xE5\x90\xA6", F::nfBoolean, "0", "0"},  // 否
    {"1A", F::nfHex, "26", "26"},
    {"1E5", F::nfHex, "485", "485"},  // no scientific notation
    {"FFFFFFFFFFFFFFFF", F::nfHex, "18446744073709551615", "18446744073709551615"},
    {"1a", F::nfNormal, "1a", "1a"},  // lower-case letters are not hexadecimal
    {"$12.50", F::nfDollar, "12.50", "12.50"},
    {"US$1,250", F::nfDollar, "1250", "1,250"},  // grouping comma goes in database text
    {"NumberLong(42)", F::nfNumberLong, "42", "42"},
    {"NumberInt(-7)", F::nfNumberInt, "-7", "-7"},
    {" NumberInt( 8 ) ", F::nfNumberInt, "8", "8"},
    {"'3.5'", F::nfNormal, "3.5", "3.5"},
    {"\"4.5\"", F::nfNormal, "4.5", "4.5"},
    {"", F::nfNormal, "", ""},
};

class PointSeparator : public ::testing::TestWithParam<NumberCase> {};

TEST_P(PointSeparator, DetectsAndRewrites) {
  TNumberFormatParser p(RegionalSettings::English());
  const NumberCase& c = GetParam();
  EXPECT_EQ(p.DetectNumberFormat(c.value), c.format);
  EXPECT_EQ(p.RewriteNumber(c.value, c.format, "DB"), c.db);
  EXPECT_EQ(p.RewriteNumber(c.value, c.format, "SQL"), c.db);
  EXPECT_EQ(p.RewriteNumber(c.value, c.format, "Display"), c.display);
}

INSTANTIATE_TEST_SUITE_P(Cases, PointSeparator, ::testing::ValuesIn(kPoint));

// Decimal separator ",": "SQL" text keeps the point; the display form uses the comma.
const NumberCase kComma[] = {
    {"1,234", F::nfNethedland, "1.234", "1,234"},
    {"1,5", F::nfNethedland, "1.5", "1,5"},
    {"1.234,56", F::nfNethedland, "1234.56", "1.234,56"},
    {"2.5", F::nfNormal, "2.5", "2,5"},
    {"1,234,567.89", F::nfNormal, "1234567.89", "1,234,567,89"},
    {"Ja", F::nfNormal, "Ja", "Ja"},
    {"1A", F::nfHex, "26", "26"},
};

class CommaSeparator : public ::testing::TestWithParam<NumberCase> {};

TEST_P(CommaSeparator, DetectsAndRewrites) {
  TNumberFormatParser p(GermanSettings());
  const NumberCase& c = GetParam();
  EXPECT_EQ(p.DetectNumberFormat(c.value), c.format);
  EXPECT_EQ(p.RewriteNumber(c.value, c.format, "DB"), c.db);
  EXPECT_EQ(p.RewriteNumber(c.value, c.format, "SQL"), c.db);
  EXPECT_EQ(p.RewriteNumber(c.value, c.format, "Display"), c.display);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommaSeparator, ::testing::ValuesIn(kComma));

TEST(NumberFormatParser, SqlTextIsAlwaysAValidLiteralForNumbers) {
  for (const RegionalSettings& rs : {RegionalSettings::English(), GermanSettings()}) {
    TNumberFormatParser p(rs);
    for (const char* v : {"1,5", "1.234,56-", "12,345.67", "$1,250.75", "0,5", "2.5", "NumberLong(9)", "3F"}) {
      std::string sql = p.RewriteNumber(v, p.DetectNumberFormat(v), "SQL");
      EXPECT_TRUE(IsSqlNumberLiteral(sql)) << v << " -> " << sql << " (separator " << rs.decimalSeparator << ")";
    }
  }
}

TEST(NumberFormatParser, HexadecimalThatIsNoNumberIsAnError) {
  TNumberFormatParser p(RegionalSettings::English());
  try {
    p.RewriteNumber("1FFFFFFFFFFFFFFFF", F::nfHex, "DB");
    FAIL() << "no error";
  } catch (const ValueConvertError& e) {
    EXPECT_STREQ(e.what(), "'1FFFFFFFFFFFFFFFF' is not a valid hexadecimal integer of up to 64 bits");
  }
  EXPECT_THROW(p.RewriteNumber("12G", F::nfHex, "DB"), ValueConvertError);
}

TEST(NumberFormatParser, RewriteIntoReusesTheBuffer) {
  TNumberFormatParser p(RegionalSettings::English());
  std::string out;
  p.RewriteNumberTo(out, "1,234,567.89", F::nfNormal, "SQL");
  EXPECT_EQ(out, "1234567.89");
  p.RewriteNumberTo(out, "7", F::nfNormal, "SQL");
  EXPECT_EQ(out, "7");
}

struct ColumnCase {
  std::vector<std::string> samples;
  TNumberFormat format;
  bool mixed;
};

TEST(NumberFormatParser, ColumnDetectionReportsDisagreeingSamples) {
  TNumberFormatParser p(RegionalSettings::English());
  const ColumnCase cases[] = {
      {{"1", "2", "3"}, F::nfNormal, false},
      {{"12", "1,5", "", "7"}, F::nfNethedland, false},  // integers read the same either way
      {{"1,5", "2.5"}, F::nfNethedland, true},           // 2.5 would become 25
      {{"2.5", "1,5"}, F::nfNormal, true},
      {{"1,234.50", "0,5"}, F::nfNormal, true},          // 0,5 would become 5
      {{"10", "1A"}, F::nfHex, false},                   // 1A is nothing but hexadecimal
      {{"1E5", "10"}, F::nfNormal, false},               // scientific notation, not hexadecimal
      {{"1E5", "2.5", "1A"}, F::nfNormal, true},         // 2.5 is no hexadecimal: 1A does not fit
      {{"1A", "2.5"}, F::nfNormal, true},                // in doubt, never hexadecimal
      {{"yes", "no"}, F::nfBoolean, false},
      {{"yes", "1"}, F::nfNormal, false},                // boolean words are read as they are
      {{"$5", "$1,250"}, F::nfDollar, false},
      {{"abc", "n/a"}, F::nfUndefined, false},
      {{}, F::nfUndefined, false},
  };
  for (const ColumnCase& c : cases) {
    TColumnNumberFormat r = p.DetectColumnNumberFormat(c.samples, "PRICE");
    EXPECT_EQ(std::string(NumberFormatName(r.format)), NumberFormatName(c.format)) << ::testing::PrintToString(c.samples);
    EXPECT_EQ(r.mixed, c.mixed) << ::testing::PrintToString(c.samples);
  }
  TColumnNumberFormat r = p.DetectColumnNumberFormat({"1,5", "", "2.5"}, "PRICE");
  EXPECT_EQ(r.message,
            "Column \"PRICE\" mixes number formats: \"1,5\" makes it nfNethedland (decimal comma, \".\" groups "
            "thousands), which \"2.5\" does not fit");
}

// A column's values converted in order: each gives its SQL literal, or is refused ("!" = not
// in the column's format, "?" = no number). The column's format never turns a value into
// another number.
struct SequenceCase {
  std::vector<std::string> sample;  // decides the format before the first value when given
  std::vector<std::pair<std::string, std::string>> values;
  bool commaSeparator = false;
};

TEST(NumberFormatParser, ColumnValuesNeverBecomeAnotherNumber) {
  const SequenceCase cases[] = {
      // Scientific notation is a number; it does not make the column hexadecimal.
      {{}, {{"1E5", "1E5"}, {"10", "10"}, {"2.5E-3", "2.5E-3"}, {"1A", "!"}}},
      // The first value with a separator decides the convention.
      {{}, {{"1,234.50", "1234.50"}, {"0,5", "!"}, {"2.5", "2.5"}, {"7", "7"}}},
      {{}, {{"0,5", "0.5"}, {"1.234,50", "1234.50"}, {"2.5", "!"}, {"12.5-", "!"}, {"3,25-", "-3.25"}}},
      {{}, {{"12", "12"}, {"1,5", "1.5"}, {"1.5", "!"}}},
      // "1,234" reads either way: the user's decimal separator decides.
      {{}, {{"1,234", "1234"}, {"1,5", "!"}}},
      {{}, {{"1,234", "1.234"}, {"1,5", "1.5"}, {"2.5", "!"}}, true},
      // Hexadecimal only when a value can be nothing else, and before any decimal value.
      {{}, {{"FF", "255"}, {"10", "16"}, {"1E5", "485"}, {"2.5", "!"}}},
      {{}, {{"10", "10"}, {"FF", "!"}}},
      {{"10", "1A"}, {{"10", "16"}, {"FF", "255"}}},
      {{"1E5", "10"}, {{"1E5", "1E5"}, {"FF", "!"}}},
      {{"2.5", "1,5"}, {{"1,5", "!"}, {"2.5", "2.5"}}},
      // Wrappers, quotes, signs and words.
      {{}, {{"$1,250.75", "1250.75"}, {"US$3", "3"}, {"'3.5'", "3.5"}, {"NumberLong(42)", "42"}, {"+4", "+4"}}},
      {{}, {{"yes", "1"}, {"n", "0"}, {"2", "2"}}},
      {{}, {{"abc", "?"}, {"1 2", "?"}, {"1,2,3", "?"}, {"0,123.5", "?"}, {"1..2", "?"}, {"-", "?"}, {"5", "5"}}},
  };
  for (const SequenceCase& c : cases) {
    TNumberFormatParser p(c.commaSeparator ? GermanSettings() : RegionalSettings::English());
    TNumberColumn column = c.sample.empty() ? TNumberColumn{} : p.DetectColumnNumberFormat(c.sample, "N").column;
    std::string out;
    for (const auto& [value, expected] : c.values) {
      TNumberFit fit = p.ToSqlNumber(out, value, column);
      std::string got = fit == TNumberFit::Ok ? out : fit == TNumberFit::OtherFormat ? "!" : "?";
      EXPECT_EQ(got, expected) << value << " in " << ::testing::PrintToString(c.values);
      if (fit == TNumberFit::Ok) EXPECT_TRUE(IsSqlNumberLiteral(out)) << out;
    }
  }
}

TEST(NumberFormatParser, SqlNumberLiterals) {
  for (const char* ok : {"0", "-1", "+2.5", ".5", "5.", "1e10", "1.5E-3"}) EXPECT_TRUE(IsSqlNumberLiteral(ok)) << ok;
  for (const char* bad : {"", "-", ".", "1,5", "1 2", "1e", "0x1A", "1;DROP", "NaN"})
    EXPECT_FALSE(IsSqlNumberLiteral(bad)) << bad;
}

}  // namespace
}  // namespace veltrastor
