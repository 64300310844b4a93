// Number, currency and date-time text in the original platform's forms, with injected
// regional settings (the comma-separator branches run too).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/DateTime.h"
#include "platform/NumberFormat.h"
#include "platform/Text.h"
#include "platform/Utf8.h"

namespace veltrastor {
namespace {

// Comma as the decimal separator, dot as the thousands and date separators, and local month names
// and AM/PM strings. These make the non-English branches of each formatter run.
RegionalSettings German() {
  RegionalSettings rs;
  rs.decimalSeparator = ',';
  rs.thousandSeparator = '.';
  rs.dateSeparator = '.';
  rs.shortMonthNames = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  rs.longMonthNames = {"Januar", "Februar", "M\xC3\xA4rz", "April", "Mai", "Juni", "Juli",
                       "August", "September", "Oktober", "November", "Dezember"};
  rs.timeAMString = "vorm.";
  rs.timePMString = "nachm.";
  return rs;
}

struct FloatCase {
  double value;
  const char* english;
};

// Up to 15 significant digits are kept, and the result is rounded to them. 16 digits switch to
// exponent form with no plus sign or exponent padding. Small values stay fixed down to 0.00001,
// while 0.000001 becomes "1E-6". 0.30000000000000004 rounds to "0.3".
TEST(FloatToStr, GeneralFormatWith15Digits) {
  const FloatCase cases[] = {
      {0, "0"},           {1, "1"},
      {-2.5, "-2.5"},     {0.1, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1e20, "1E20"},     {0.00001, "0.00001"},
      {0.000001, "1E-6"}, {1.5e-7, "1.5E-7"},
      {-1.79e308, "-1.79E308"},
      {100, "100"},       {0.30000000000000004, "0.3"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value, RegionalSettings::English()), c.english) << c.value;
  EXPECT_EQ(FloatToStr(-2.5, German()), "-2,5");
  // Without a settings argument, NaN and infinity still get fixed texts.
  EXPECT_EQ(FloatToStr(std::numeric_limits<double>::quiet_NaN()), "NAN");
  EXPECT_EQ(FloatToStr(-std::numeric_limits<double>::infinity()), "-INF");
}

// -0.001 rounded to 2 decimals is zero and is written without a minus sign.
TEST(FloatToStrFixed, KeepsTheDecimalsAndNoNegativeZero) {
  EXPECT_EQ(FloatToStrFixed(12.5, 2, RegionalSettings::English()), "12.50");
  EXPECT_EQ(FloatToStrFixed(-0.001, 2, RegionalSettings::English()), "0.00");
  EXPECT_EQ(FloatToStrFixed(3.14159, 3, German()), "3,142");
}

// The argument is an integer scaled by 10000. 125000 is 12.5000, and its trailing zeros are
// dropped, so "12.5". Both int64 limits print all 19 digits with no overflow.
TEST(CurrToStr, ScaledIntegersKeepEveryDigit) {
  const RegionalSettings en = RegionalSettings::English();
  EXPECT_EQ(CurrToStr(0, en), "0");
  EXPECT_EQ(CurrToStr(125000, en), "12.5");
  EXPECT_EQ(CurrToStr(-1, en), "-0.0001");
  EXPECT_EQ(CurrToStr(INT64_MAX, en), "922337203685477.5807");
  EXPECT_EQ(CurrToStr(INT64_MIN, en), "-922337203685477.5808");
  EXPECT_EQ(CurrToStr(30000, German()), "3");
  EXPECT_EQ(CurrToStr(30001, German()), "3,0001");
}

// Blanks around the text are trimmed, and the point is accepted along with the regional separator.
// Under English settings "1,5" is rejected, as are the inf and nan words, hex and a doubled sign.
TEST(TryStrToFloat, AcceptsTheRegionalSeparatorAndThePoint) {
  EXPECT_EQ(TryStrToFloat(" 1,5 ", German()), 1.5);
  EXPECT_EQ(TryStrToFloat("1.5", German()), 1.5);
  EXPECT_EQ(TryStrToFloat("-2e3", RegionalSettings::English()), -2000);
  EXPECT_EQ(TryStrToFloat("+7", RegionalSettings::English()), 7);
  for (const char* bad : {"", "abc", "1,5", "inf", "nan", "1.2.3x", "--1", "0x10"})
    EXPECT_FALSE(TryStrToFloat(bad, RegionalSettings::English()).has_value()) << bad;
}

// The value is 2014-03-07 13:05:09.042, a Friday. "am/pm" keeps the case written in the format,
// while "ampm" uses the settings' own strings. Quoted text is copied as it stands.
TEST(FormatDateTime, FormatCodes) {
  DateTime v;
  ASSERT_TRUE(TryEncodeDateTime(2014, 3, 7, 13, 5, 9, 42, v));
  const RegionalSettings en = RegionalSettings::English();
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"yyyy-mm-dd hh:nn:ss:zzz", "2014-03-07 13:05:09:042"},
      {"d/m/yy", "7/3/14"},
      {"dd mmm yyyy", "07 Mar 2014"},
      {"dddd, mmmm d", "Friday, March 7"},
      {"hh:mm", "13:05"},             // "mm" after an hour is minutes
      {"h:nn am/pm", "1:05 pm"},
      {"h:nn AM/PM", "1:05 PM"},
      {"h a/p", "1 p"},
      {"hh ampm", "01 PM"},
      {"'yyyy' \"mm\" yyyy", "yyyy mm 2014"},
      {"ddddd", "3/7/2014"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, v, en), c.expected) << c.format;
  // A "/" in the format is replaced by the regional date separator, so the German settings give
  // dots.
  EXPECT_EQ(FormatDateTime("dd/mmmm/yyyy", v, German()), "07.M\xC3\xA4rz.2014");
  EXPECT_EQ(FormatDateTime("hh ampm", v, German()), "01 nachm.");
  // On a 12-hour clock, hour 0 shows as 12 AM and hour 12 as 12 PM.
  DateTime midnight, noon;
  ASSERT_TRUE(TryEncodeDateTime(2014, 1, 1, 0, 0, 0, 0, midnight));
  ASSERT_TRUE(TryEncodeDateTime(2014, 1, 1, 12, 0, 0, 0, noon));
  EXPECT_EQ(FormatDateTime("h ampm", midnight, en), "12 AM");
  EXPECT_EQ(FormatDateTime("h ampm", noon, en), "12 PM");
}

// Day 0 is 1899-12-30, and the valid range runs from year 1 to 9999. Leap years follow the
// Gregorian rule: 2000 (divisible by 400) has February 29 and 1900 (divisible by 100) does not.
// Hour 24 is rejected.
TEST(DateTime, DaysCountFromTheDayNumberEpoch) {
  DateTime v;
  ASSERT_TRUE(TryEncodeDate(1899, 12, 30, v));
  EXPECT_EQ(v.days, 0);
  ASSERT_TRUE(TryEncodeDate(1970, 1, 1, v));
  EXPECT_EQ(v.days, kUnixEpochDays);
  ASSERT_TRUE(TryEncodeDate(1, 1, 1, v));
  EXPECT_EQ(IsoDate(v), "0001-01-01");
  ASSERT_TRUE(TryEncodeDate(9999, 12, 31, v));
  EXPECT_EQ(IsoDate(v), "9999-12-31");
  EXPECT_EQ(DayOfWeek(v), 6);  // a Friday
  EXPECT_FALSE(TryEncodeDate(2023, 2, 29, v));
  EXPECT_TRUE(TryEncodeDate(2000, 2, 29, v));
  EXPECT_FALSE(TryEncodeDate(1900, 2, 29, v));
  EXPECT_FALSE(TryEncodeDateTime(2000, 1, 1, 24, 0, 0, 0, v));
}

// A tolerance of 1e-8 day is under one millisecond.
TEST(DateTime, DayNumbersRoundTripToTheMillisecond) {
  for (double d : {0.0, 1.5, 36526.999988426, -1.25, -700000.75}) {
    DateTime v = FromDayNumber(d);
    EXPECT_NEAR(ToDayNumber(v), d, 1e-8) << d;
  }
  // days is -1, which is 1899-12-29. The ms field is 0.25 × 86,400,000 = 21,600,000, which is
  // 06:00. The value is not stored as day -2 plus three quarters.
  DateTime v = FromDayNumber(-1.25);  // 1899-12-29 06:00, fraction counted forward
  EXPECT_EQ(v.days, -1);
  EXPECT_EQ(v.ms, kMsPerDay / 4);
  EXPECT_EQ(IsoDateTime(v), "1899-12-29 06:00:00");
}

// TryStrToBool accepts "-1" and a trimmed, case-free "true", and rejects words such as "yes".
// Integers cover the full int64 range and overflow by one is refused. ToCrLf turns a lone LF and a
// lone CR into CRLF and leaves an existing CRLF alone.
TEST(Text, TrimBoolAndIntegerRules) {
  EXPECT_EQ(Trim("\t a b \r\n"), "a b");
  EXPECT_EQ(TryStrToBool("-1"), true);
  EXPECT_EQ(TryStrToBool(" TRUE "), true);
  EXPECT_EQ(TryStrToBool("0"), false);
  EXPECT_FALSE(TryStrToBool("yes").has_value());
  EXPECT_EQ(TryStrToInt("-9223372036854775808"), INT64_MIN);
  EXPECT_FALSE(TryStrToInt("9223372036854775808").has_value());
  EXPECT_FALSE(TryStrToInt("1 2").has_value());
  EXPECT_EQ(ToCrLf("a\nb\rc\r\nd"), "a\r\nb\r\nc\r\nd");
}

// Counting and cutting go by whole code points, never by bytes. EnsureUtf8 reads text that is not
// valid UTF-8 as Windows-1252, and a byte that code page leaves unassigned still yields a fixed
// UTF-8 sequence.
TEST(Utf8, CountsAndCutsWholeCodePoints) {
  std::string s = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
  EXPECT_EQ(CodePointCount(s), 5u);
  EXPECT_EQ(Utf8Left(s, 3), "a\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(Utf8Right(s, 2), "\xF0\x9F\x98\x80z");
  EXPECT_TRUE(IsValidUtf8(s));
  EXPECT_FALSE(IsValidUtf8("\xC0\x80"));       // overlong NUL
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));   // surrogate
  EXPECT_FALSE(IsValidUtf8("\xE2\x82"));       // cut sequence
  EXPECT_EQ(EnsureUtf8("\x93q\x94"), "\xE2\x80\x9Cq\xE2\x80\x9D");
  EXPECT_EQ(Windows1252ToUtf8("\x81"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace veltrastor
