// Date format parsing: notations of each kind, the preparation of values for the target's
// conversion, Excel day numbers, decoding, the locale translator and the column operations.
#include <gtest/gtest.h>

#include "formats/DBFDateFormatParser.h"
#include "formats/DateFormatParser.h"
#include "formats/MysqlDateFormatParser.h"
#include "formats/ValueConvertError.h"
#include "FormatsTestSupport.h"
#include "platform/NumberFormat.h"

namespace veltrastor {
namespace {

using test::ChineseAmPmSettings;
using test::GermanSettings;

// Writes a DateTime as its ISO form plus milliseconds (5 ms becomes ".005"), so the expected
// strings compare down to the millisecond.
std::string Text(const DateTime& dt) {
  int h, n, s, ms;
  DecodeTime(dt, h, n, s, ms);
  char buf[16];
  std::snprintf(buf, sizeof buf, ".%03d", ms);
  return IsoDateTime(dt) + buf;
}

// ---- notations ---------------------------------------------------------------------------

TEST(MysqlDateFormatParser, TranslatesNeutralNamesToFormatCodes) {
  // The English settings make month and AM/PM words the English ones in every test that uses them.
  TMysqlDateFormatParser p(RegionalSettings::English());
  const std::pair<const char*, const char*> cases[] = {
      {"yyyy-mm-dd hh24:mi:ss.fff", "%Y-%m-%d %H:%i:%s.%f"},
      {"mon dd yyyy hh:miAM", "%M %d %Y %h:%i%p"},
      {"dd/mm/yy", "%d/%m/%y"},
      {"yyyymmddhh24miss", "%Y%m%d%H%i%s"},
      {"dy, dd mon yyyy hh24:mi:ss TZR", "%w, %d %M %Y %H:%i:%s TZR"},
      {"yyyy-mm-dd hh24:mi:ss.fffffffff", "%Y-%m-%d %H:%i:%s.%f"},
      {"%Y-%m-%d %H:%i:%s.%f", "%Y-%m-%d %H:%i:%s.%f"},  // codes stay codes
      {"Excel Date", "Excel Date"},
      {"ISODate", "ISODate"},
  };
  // Each neutral name must become its MySQL code, a name that is already a code comes back
  // unchanged, and Excel and ISODate names pass through as names.
  for (auto [name, code] : cases) EXPECT_EQ(p.TranslateFormat(name), code) << name;
  EXPECT_EQ(p.DefaultFormat(), "%Y-%m-%d %H:%i:%s");
}

// The counts follow from the catalogue: MySQL has 88 names, minus 19 merged, plus "Auto Detect" at
// index 0, which gives 70. DBF and the generic parser merge nothing, so they have 88 + 1 = 89.
TEST(DateFormatParsers, FormatListsMergeCodesThatDifferOnlyInCase) {
  TMysqlDateFormatParser mysql(RegionalSettings::English());
  TDBFDateFormatParser dbf(RegionalSettings::English());
  TDateFormatParser generic(RegionalSettings::English());
  // 88 names, 19 of them merged into an earlier key (two-digit years, fraction lengths,
  // and "%d-%M-%y" into "%d-%m-%Y").
  EXPECT_EQ(mysql.FormatList().size(), 70u);
  // Same count for DBF and generic: each catalogue name keeps its own entry.
  EXPECT_EQ(dbf.FormatList().size(), 89u);
  EXPECT_EQ(generic.FormatList().size(), 89u);
  // "Auto Detect" leads the list, and the catalogue's first entry follows it as a code.
  EXPECT_EQ(mysql.FormatList()[0], "Auto Detect");
  EXPECT_EQ(mysql.FormatList()[1], "%d/%M/%Y:%H:%i:%s TZR");
  // "%m/%d/%Y" came first and keeps its place and case; "mm/dd/yy" is the later name.
  EXPECT_EQ(mysql.TargetFormatName("%m/%d/%y"), "mm/dd/yy");
  // TargetFormatName maps a code back to the catalogue name that produced it.
  EXPECT_EQ(mysql.TargetFormatName("%Y-%m-%d"), "yyyy-mm-dd");
  // The DBF notation writes the 24-hour hours as "hh" and the fraction as "nnn". The generic
  // parser keeps the neutral name.
  EXPECT_EQ(dbf.TranslateFormat("yyyy-mm-dd hh24:mi:ss.fff"), "yyyy-mm-dd hh:mi:ss.nnn");
  EXPECT_EQ(generic.TranslateFormat("yyyy-mm-dd hh24:mi:ss.fff"), "yyyy-mm-dd hh24:mi:ss.fff");
}

// The format the target conversion receives drops weekday and zone parts, since PrepareValue
// strips them from the value. Excel names become the layout of the prepared value, and "auto
// detect" passes through.
TEST(MysqlDateFormatParser, DestDateFormat) {
  TMysqlDateFormatParser p(RegionalSettings::English());
  const std::pair<const char*, const char*> cases[] = {
      {"dy, dd mon yyyy hh24:mi:ss TZR", "%d %M %Y %H:%i:%s"},
      {"yyyy/mm/dd AM hh:mi:ss", "%Y/%m/%d %h:%i:%s %p"},
      {"dy mon dd yyyy hh24:mi:ss GMTTZR", "%M %d %Y %H:%i:%s"},
      {"dy mon dd hh24:mi:ss TZR yyyy", "%M %d %H:%i:%s %Y"},
      {"Excel DateTime", "%Y-%m-%d %H:%i:%s"},
      {"Excel Date", "%Y-%m-%d"},
      {"Excel Time", "%H:%i:%s"},
      {"isodate", "%Y-%m-%dT%H:%i:%s.%f"},
      {"auto detect", "auto detect"},
      {"hh24:mi:ss AM", "%h:%i:%s %p"},  // MySQL reads %p only with a 12-hour code
      {"%Y-%m-%d", "%Y-%m-%d"},
  };
  // Names are matched regardless of case, as "isodate" and "auto detect" show.
  for (auto [format, code] : cases) EXPECT_EQ(p.GetDestDateFormat(format), code) << format;
}

// ---- preparing values ---------------------------------------------------------------------

struct PrepareCase {
  // Format name or code handed to PrepareValue.
  const char* format;
  // The source value as read.
  const char* value;
  // The text expected after preparation.
  const char* prepared;
};

// Gives readable parameter names in gtest failure output.
void PrintTo(const PrepareCase& c, std::ostream* os) { *os << c.format << " / " << c.value; }

class MysqlPrepare : public ::testing::TestWithParam<PrepareCase> {};

// A fresh English parser per case, so no effective format carries over between cases.
TEST_P(MysqlPrepare, GivesTheValueMysqlReads) {
  TMysqlDateFormatParser p(RegionalSettings::English());
  EXPECT_EQ(p.PrepareValue(GetParam().value, GetParam().format), GetParam().prepared);
}

// Weekdays and zones are dropped, a leading AM/PM moves to the end, and fractions longer than six
// digits are cut to six. Excel numbers become dates: 43831 gives 2020-01-01 and 0.5 of a day gives
// 12:00:00. The zone of "10/Oct/2000:13:55:36 -0700" is removed but its blank stays.
const PrepareCase kMysqlPrepare[] = {
    {"dy, dd mon yyyy hh24:mi:ss TZR", "Mon, 02 Jan 2006 15:04:05 +0700", "02 Jan 2006 15:04:05"},
    {"yyyy/mm/dd AM hh:mi:ss", "2020/01/02 PM 03:04:05", "2020/01/02 03:04:05 PM"},
    {"yyyy-mm-dd AM hh:mi:ss", "2020-01-02 AM 03:04:05", "2020-01-02 03:04:05 AM"},
    {"yyyy-mm-dd hh24:mi:ss.fffffff", "2020-01-02 13:04:05.1234567", "2020-01-02 13:04:05.123456"},
    {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", "2020-01-02 13:04:05.1234567 +02:00", "2020-01-02 13:04:05.123456"},
    {"dy mon dd hh24:mi:ss TZR yyyy", "Mon Jan 02 15:04:05 +0700 2006", "Jan 02 15:04:05 2006"},
    {"dy mon dd hh24:mi:ss TZR yyyy", "Tue Jan 03 15:04:05 -07:00 2006", "Jan 03 15:04:05 2006"},
    {"dy mon dd yyyy hh24:mi:ss GMTTZR", "Mon Jan 02 2006 15:04:05 GMT+0700", "Jan 02 2006 15:04:05"},
    {"dd/mon/yyyy:hh24:mi:ss TZR", "10/Oct/2000:13:55:36 -0700", "10/Oct/2000:13:55:36 "},
    {"yyyy-mm-dd hh24:mi:ssTZR", "2020-01-02 13:04:05+02:00", "2020-01-02 13:04:05"},
    {"yyyy-mm-ddThh24:mi:ss.fffTZR", "2020-01-02T13:04:05.123-05:30", "2020-01-02T13:04:05.123"},
    {"dy, dd mon yyyy", "Thu, 02 Jan 2020", "02 Jan 2020"},
    {"ISODate", "ISODate(\"2020-01-02T13:04:05.123Z\")", "2020-01-02T13:04:05.123"},
    // An ISODate without offset keeps its seconds and fraction (no digits taken for a zone).
    {"ISODate", "ISODate(\"2020-01-02T13:04:05.123\")", "2020-01-02T13:04:05.123"},
    {"Excel Date", "43831", "2020-01-01"},
    {"Excel Time", "0.5", "12:00:00"},
    {"Excel DateTime", "43831.5", "2020-01-01 12:00:00"},
    {"%Y-%m-%d", "2020-01-02", "2020-01-02"},
    // The code stands for every fraction length; seven digits are still cut to six.
    {"%Y-%m-%d %H:%i:%s.%f", "2020-01-02 13:04:05.1234567", "2020-01-02 13:04:05.123456"},
    {"%Y-%m-%d %H:%i:%s.%f", "2020-01-02 13:04:05.123", "2020-01-02 13:04:05.123"},
    {"yyyy-mm-dd", "", ""},
    {"%d.%m.%Y", "02.01.2020", "02.01.2020"},  // not a catalogue format: passes through
};

// One test per kMysqlPrepare row.
INSTANTIATE_TEST_SUITE_P(Cases, MysqlPrepare, ::testing::ValuesIn(kMysqlPrepare));

// The same parser is reused, so EffectiveFormat and CurrentValue reflect the latest call. A code
// resolves to its catalogue name, "Detect Per Record" in any case detects from each value, and an
// unrecognised value gives "Cannot Detect" with the value left unchanged.
TEST(MysqlDateFormatParser, PrepareResolvesTheEffectiveFormat) {
  TMysqlDateFormatParser p(RegionalSettings::English());
  p.PrepareValue("2020-01-02", "%Y-%m-%d");
  EXPECT_EQ(p.EffectiveFormat(), "yyyy-mm-dd");
  p.PrepareValue("2020/01/02 PM 03:04:05", "Detect Per Record");
  EXPECT_EQ(p.EffectiveFormat(), "yyyy/mm/dd AM hh:mi:ss");
  EXPECT_EQ(p.CurrentValue(), "2020/01/02 03:04:05 PM");
  p.PrepareValue("43831", "detect per record");
  EXPECT_EQ(p.EffectiveFormat(), "Excel Date");
  EXPECT_EQ(p.CurrentValue(), "2020-01-01");
  p.PrepareValue("rubbish", "detect per record");
  EXPECT_EQ(p.EffectiveFormat(), "Cannot Detect");
  EXPECT_EQ(p.CurrentValue(), "rubbish");
}

// Both failures throw ValueConvertError. A number outside the date range is reported as an invalid
// date and time, while text that is no number names the format.
TEST(MysqlDateFormatParser, ExcelNumbersOutsideTheDateRangeOrNotNumbersAreErrors) {
  TMysqlDateFormatParser p(RegionalSettings::English());
  // FAIL() runs only if PrepareValue returns instead of throwing.
  try {
    p.PrepareValue("99999999", "Excel Date");
    FAIL() << "no error";
  } catch (const ValueConvertError& e) {
    EXPECT_STREQ(e.what(), "'99999999' is not a valid date and time");
  }
  // A number followed by letters is refused as a whole rather than read up to the letters.
  try {
    p.PrepareValue("12abc", "Excel Date");
    FAIL() << "no error";
  } catch (const ValueConvertError& e) {
    EXPECT_STREQ(e.what(), "'12abc' is not a day number (date format \"Excel Date\")");
  }
}

// The German settings read a decimal comma: "43831,5" gives the same result as "43831.5", and 0,25
// of a day is 6 hours.
TEST(MysqlDateFormatParser, ExcelDayNumbersWithADecimalComma) {
  TMysqlDateFormatParser p(GermanSettings());
  EXPECT_EQ(p.PrepareValue("43831,5", "Excel DateTime"), "2020-01-01 12:00:00");
  EXPECT_EQ(p.PrepareValue("0,25", "Excel Time"), "06:00:00");
}

// German short month names become lower-case English keys ("Mär" becomes "mar", "Okt" becomes
// "oct"). "Jan" is spelled the same in both languages and stays as written.
TEST(MysqlDateFormatParser, LocalMonthNamesBecomeEnglishKeys) {
  TMysqlDateFormatParser p(GermanSettings());
  std::string format = p.DetectValueFormat("02 M\xC3\xA4r 2020");
  EXPECT_EQ(format, "dd mon yyyy");
  EXPECT_EQ(p.PrepareValue("02 M\xC3\xA4r 2020", format), "02 mar 2020");
  EXPECT_EQ(p.PrepareValue("15 Okt 2020", format), "15 oct 2020");
  EXPECT_EQ(p.PrepareValue("15 Jan 2020", format), "15 Jan 2020");  // same name in both
  // The detected name still translates to the ordinary month-name code.
  EXPECT_EQ(p.GetDestDateFormat(p.TranslateFormat(format)), "%d %M %Y");
}

// A local PM designator counts as the AM/PM slot during detection, is moved to the end as English
// "PM", and when decoded turns 03 into 15 hours.
TEST(MysqlDateFormatParser, LocalAmPmDesignatorsBecomeEnglish) {
  TMysqlDateFormatParser p(ChineseAmPmSettings());
  std::string value = "2020/01/02 \xE4\xB8\x8B\xE5\x8D\x88 03:04:05";  // 下午 = PM
  std::string format = p.DetectValueFormat(value);
  EXPECT_EQ(format, "yyyy/mm/dd AM hh:mi:ss");
  EXPECT_EQ(p.PrepareValue(value, format), "2020/01/02 03:04:05 PM");
  EXPECT_EQ(Text(p.DecodeValue(value, format)), "2020-01-02 15:04:05.000");
}

// ---- DBF rewrites -------------------------------------------------------------------------

class DbfPrepare : public ::testing::TestWithParam<PrepareCase> {};

// Each DBF case reshapes a source value into the text shown, mostly year-month-day; a value whose
// length does not fit is left alone.
TEST_P(DbfPrepare, GivesYearMonthDay) {
  TDBFDateFormatParser p(RegionalSettings::English());
  EXPECT_EQ(p.PrepareValue(GetParam().value, GetParam().format), GetParam().prepared);
}

// Two-digit-year dates come out year first ("02/01/20" gives "20-01-02"), a T separator becomes a
// blank, and fractions are dropped. Weekday and zone parts are removed, and the seconds stay when
// no fraction is present.
const PrepareCase kDbfPrepare[] = {
    {"yyyymmdd", "20200102", "2020-01-02"},
    {"yyyymmdd", "2020012", "2020012"},  // length condition fails: unchanged
    {"yyyymm", "202301", "2023-01-01"},
    {"yymmdd", "200102", "20-01-02"},
    {"dd/mm/yy", "02/01/20", "20-01-02"},
    {"dd.mm.yy", "02.01.20", "20-01-02"},
    {"dd-mm-yy", "02-01-20", "20-01-02"},
    {"yy.mm.dd", "20.01.02", "20-01-02"},
    {"yy/mm/dd", "99/12/31", "99-12-31"},
    {"yyyy.mm.dd", "2020.01.02", "2020-01-02"},
    {"dd.mm.yyyy", "02.01.2020", "02-01-2020"},
    {"dd mon yy", "02 Jan 20", "20 Jan 02"},
    {"mon dd, yy", "Jan 2, 20", "20 Jan 2"},
    {"yyyy-mm-ddThh24:mi:ss.fff", "2020-01-02T13:04:05.123", "2020-01-02 13:04:05"},
    {"mm.dd.yyyy hh24.mi.ss", "01.02.2020 13.04.05", "01/02/2020 13:04:05"},
    {"dd.mm.yyyy hh24:mi:ss", "13.02.2020 13:04:05", "2020-02-13 13:04:05"},
    {"yyyy_mm_dd_hh24:mi:ss", "2020_01_02_13:04:05", "2020-01-02 13:04:05"},
    {"yyyymmdd hh24:mi:ss", "20200102 13:04:05", "2020-01-02 13:04:05"},
    {"yyyy-mm-dd-hh24.mi.ss.ffffff", "2020-01-02-13.04.05.123456", "2020-01-02 13.04.05"},
    {"yyyy.mm.dd hh24:mi:ss.fff", "2020.01.02 13:04:05.123", "2020-01-02 13:04:05"},
    {"yyyymmddhh24miss", "20200102130405", "2020-01-02 13:04:05"},
    {"dd.mm.yyyy.", "02.01.2020.", "2020-01-02"},
    {"dd.mm.yyyy. hh24:mi:ss", "02.01.2020. 13:04:05", "2020-01-02 13:04:05"},
    {"yyyy:mm:dd", "2020:01:02", "2020-01-02"},
    {"yyyy:mm:dd hh24:mi:ss", "2020:01:02 13:04:05", "2020-01-02 13:04:05"},
    {"yyyy:mm:dd hh24:mi:ssTZR", "2020:01:02 13:04:05+02:00", "2020-01-02 13:04:05"},
    {"dy mon dd hh24:mi:ss TZR yyyy", "Mon Jan 02 15:04:05 +0700 2006", "Jan 02  2006 15:04:05"},
    // The "T" of "Tue" is no date-time separator.
    {"dy mon dd hh24:mi:ss TZR yyyy", "Tue Jan 07 15:04:05 +0700 2020", "Jan 07  2020 15:04:05"},
    {"dd mon yyyy", "02 OCT 2020", "02 OCT 2020"},
    {"yyyy-mm-ddThh24:mi:ssZ", "2020-01-02T13:04:05Z", "2020-01-02 13:04:05"},
    {"mon dd yyyy hh:mi:ss:fffAM", "Jan 2 2020 3:04:05:123PM", "Jan 2 2020 3:04:05PM"},
    // Without a fraction the seconds stay.
    {"yyyy-mm-dd hh24:mi:ss.fff", "2020-01-02 13:04:05", "2020-01-02 13:04:05"},
};

// One test per kDbfPrepare row.
INSTANTIATE_TEST_SUITE_P(Cases, DbfPrepare, ::testing::ValuesIn(kDbfPrepare));

// ---- decoding -----------------------------------------------------------------------------

struct DecodeCase {
  // Catalogue name passed to DecodeValue.
  const char* format;
  // The value to decode.
  const char* value;
  // Compared with the output of Text.
  const char* expected;  // "yyyy-mm-dd hh:nn:ss.zzz"
};

// Readable parameter names for the Decode cases.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.format << " / " << c.value; }

class Decode : public ::testing::TestWithParam<DecodeCase> {};

// The generic parser with English settings decodes each case.
TEST_P(Decode, GivesTheDateAndTime) {
  TDateFormatParser p(RegionalSettings::English());
  EXPECT_EQ(Text(p.DecodeValue(GetParam().value, GetParam().format)), GetParam().expected);
}

// The two-digit-year pivot sends 69 to 2069 and 70 to 1970. 12PM is 12 hours and 12AM is 0.
// Fractions are cut to milliseconds, not rounded: .999999999 gives .999. A time alone falls on
// 1900-01-01, but Excel Time falls on day 0, 1899-12-30. Surrounding quotes are removed.
const DecodeCase kDecode[] = {
    {"yyyy-mm-dd hh24:mi:ss", "2020-01-02 13:04:05", "2020-01-02 13:04:05.000"},
    {"yyyy-mm-dd", "2020-1-2", "2020-01-02 00:00:00.000"},
    {"YYYY-MM-DD", "2020-01-02", "2020-01-02 00:00:00.000"},  // names without regard to case
    {"yyyymmdd", "20200102", "2020-01-02 00:00:00.000"},
    {"yyyymm", "202301", "2023-01-01 00:00:00.000"},
    {"hh24:mi:ss", "13:04:05", "1900-01-01 13:04:05.000"},
    {"dd mon yyyy", "02 jan 2020", "2020-01-02 00:00:00.000"},
    {"dd mon yyyy", "02 January 2020", "2020-01-02 00:00:00.000"},  // full month names
    {"dd mon yyyy", "02 Sept 2020", "2020-09-02 00:00:00.000"},
    {"dy, dd mon yyyy hh24:mi:ss TZR", "Mon, 02 Jan 2006 15:04:05 +0700", "2006-01-02 15:04:05.000"},
    {"dy mon dd hh24:mi:ss TZR yyyy", "Mon Jan 02 15:04:05 +0700 2006", "2006-01-02 15:04:05.000"},
    {"mon dd yyyy hh:miAM", "Jan 2 2020 3:04PM", "2020-01-02 15:04:00.000"},
    {"mon dd yyyy hh:miAM", "Jan 2 2020 12:04PM", "2020-01-02 12:04:00.000"},  // noon
    {"mon dd yyyy hh:miAM", "Jan 2 2020 12:04AM", "2020-01-02 00:04:00.000"},  // midnight
    {"mm/dd/yyyy hh:mi:ss AM", "01/02/2020 11:59:59 am", "2020-01-02 11:59:59.000"},
    {"yyyy/mm/dd AM hh:mi:ss", "2020/01/02 PM 03:04:05", "2020-01-02 15:04:05.000"},
    {"mm/dd/yy", "01/02/20", "2020-01-02 00:00:00.000"},
    {"mm/dd/yy", "01/02/69", "2069-01-02 00:00:00.000"},
    {"mm/dd/yy", "01/02/70", "1970-01-02 00:00:00.000"},  // the target's own pivot
    {"yyyy-mm-dd hh24:mi:ss.f", "2020-01-02 13:04:05.5", "2020-01-02 13:04:05.500"},
    {"yyyy-mm-dd hh24:mi:ss.ff", "2020-01-02 13:04:05.25", "2020-01-02 13:04:05.250"},
    {"yyyy-mm-dd hh24:mi:ss.fff", "2020-01-02 13:04:05.123", "2020-01-02 13:04:05.123"},
    {"yyyy-mm-dd hh24:mi:ss.ffffff", "2020-01-02 13:04:05.987654", "2020-01-02 13:04:05.987"},
    {"yyyy-mm-dd hh24:mi:ss.fffffff", "2020-01-02 13:04:05.0123456", "2020-01-02 13:04:05.012"},
    {"yyyy-mm-dd hh24:mi:ss.fffffffff", "2020-01-02 13:04:05.999999999", "2020-01-02 13:04:05.999"},
    {"yyyy-mm-ddThh24:mi:ss.fffZ", "2020-01-02t13:04:05.123z", "2020-01-02 13:04:05.123"},
    {"ISODate", "ISODate(\"2020-01-02T13:04:05.123Z\")", "2020-01-02 13:04:05.123"},
    {"Excel DateTime", "43831.5", "2020-01-01 12:00:00.000"},
    {"Excel Time", "0.75", "1899-12-30 18:00:00.000"},
    {"yyyy-mm-dd hh24:mi:ss", "'2020-01-02 13:04:05'", "2020-01-02 13:04:05.000"},
};

// One test per kDecode row.
INSTANTIATE_TEST_SUITE_P(Cases, Decode, ::testing::ValuesIn(kDecode));

// Each failure message quotes the value and the format and gives the reason. A MySQL code is no
// name the generic decoder knows, 2021 has no 29 February, and 24 is no hour.
TEST(DateFormatParser, DecodeNamesTheValueAndFormatWhenItFails) {
  TDateFormatParser p(RegionalSettings::English());
  struct Case {
    const char* format;
    const char* value;
    const char* message;
  } failures[] = {
      {"%Y-%m-%d", "2020-01-02", "'2020-01-02' cannot be decoded: \"%Y-%m-%d\" is not a known date format"},
      {"yyyy-mm-dd", "02/01/2020", "'02/01/2020' does not have the date format \"yyyy-mm-dd\""},
      {"yyyy-mm-dd", "2021-02-29", "'2021-02-29' is not a valid date and time under the date format \"yyyy-mm-dd\""},
      {"hh24:mi:ss", "24:00:00", "'24:00:00' is not a valid date and time under the date format \"hh24:mi:ss\""},
      {"dd mon yyyy", "02 Foo 2020",
       "'02 Foo 2020' has no month name that is known (\"FOO\"), date format \"dd mon yyyy\""},
      {"Excel Date", "abc", "'abc' is not a valid day number for date format \"Excel Date\""},
  };
  // Each input is checked twice: DecodeValue must throw, and TryDecodeValue must return an empty
  // optional.
  for (const Case& c : failures) {
    try {
      p.DecodeValue(c.value, c.format);
      ADD_FAILURE() << "no error for " << c.value;
    } catch (const ValueConvertError& e) {
      // The whole message is compared, not only the type of the error.
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // TryDecodeValue reports the same failures without throwing.
    EXPECT_FALSE(p.TryDecodeValue(c.value, c.format).has_value());
  }
}

// German short and full month names both decode, in day-first and month-first layouts.
TEST(DateFormatParser, DecodesLocalMonthNames) {
  TDateFormatParser p(GermanSettings());
  EXPECT_EQ(Text(p.DecodeValue("02 M\xC3\xA4r 2020", "dd mon yyyy")), "2020-03-02 00:00:00.000");
  EXPECT_EQ(Text(p.DecodeValue("02 M\xC3\xA4rz 2020", "dd mon yyyy")), "2020-03-02 00:00:00.000");
  EXPECT_EQ(Text(p.DecodeValue("2 Dezember 2020", "dd mon yyyy")), "2020-12-02 00:00:00.000");
  EXPECT_EQ(Text(p.DecodeValue("Okt 3, 2020", "mon dd, yyyy")), "2020-10-03 00:00:00.000");
}

// ---- locale translator --------------------------------------------------------------------

TEST(DateLocaleTranslator, ReplacesFirstOccurrencesCaseSensitively) {
  // LocalMonthsToEnglish replaces only the first exact-case match, so "Mai Mai mai" becomes "may
  // Mai mai". MonthNameToNumber reads English and local names in any case and returns 0 for an
  // unknown name. The German settings have empty AM/PM designators.
  TDateLocaleTranslator t(GermanSettings());
  std::string v = "Mai Mai mai";
  EXPECT_TRUE(t.HasLocalMonthName(v));
  t.LocalMonthsToEnglish(v);
  EXPECT_EQ(v, "may Mai mai");
  EXPECT_FALSE(t.HasLocalMonthName("02 Jan 2020"));  // same as English: nothing to translate
  EXPECT_EQ(t.MonthNameToNumber("okt"), 10);
  EXPECT_EQ(t.MonthNameToNumber("DEC"), 12);
  EXPECT_EQ(t.MonthNameToNumber("Dezember"), 12);
  EXPECT_EQ(t.MonthNameToNumber("xyz"), 0);
  EXPECT_FALSE(t.IsLocalAmPm("anything"));  // empty designators never match

  // Settings whose AM/PM designators are not English, so the translator rewrites the designator to
  // "AM", as the test expects.
  TDateLocaleTranslator zh(ChineseAmPmSettings());
  std::string w = "\xE4\xB8\x8A\xE5\x8D\x88 1:00";
  EXPECT_TRUE(zh.IsLocalAmPm(w));
  zh.LocalAmPmToEnglish(w);
  EXPECT_EQ(w, "AM 1:00");
}

// ---- column operations --------------------------------------------------------------------

TSampleRows Rows(std::initializer_list<const char*> values) {
  // Each sample row is {"id", value}, so the date sits in column 1 and column 2 lies past the row.
  TSampleRows rows;
  for (const char* v : values) rows.push_back({"id", v});
  return rows;
}

// The last sample that can be read decides the format: "25/12/2020" can only be day first, while
// "01/02/2020" reads month first. DetectColumnFormat skips empty values and "N/A" in any case. The
// raw form skips only empty values, so an "N/A" makes it "Cannot Detect".
TEST(DateFormatParser, ColumnFormatIsDecidedByTheLastRecognisedSample) {
  TMysqlDateFormatParser p(RegionalSettings::English());
  EXPECT_EQ(p.DetectColumnFormat(Rows({"01/02/2020", "25/12/2020"}), 1), "%d/%m/%Y");
  EXPECT_EQ(p.DetectColumnFormat(Rows({"25/12/2020", "01/02/2020"}), 1), "%m/%d/%Y");
  EXPECT_EQ(p.DetectColumnFormat(Rows({"2020-01-02", "", "N/A", "n/a"}), 1), "%Y-%m-%d");
  EXPECT_EQ(p.DetectColumnFormatRaw(Rows({"2020-01-02", "", "N/A"}), 1), "Cannot Detect");
  EXPECT_EQ(p.DetectColumnFormatRaw(Rows({"2020-01-02", ""}), 1), "yyyy-mm-dd");
}

// Unreadable samples give the default code, while the raw form gives "Cannot Detect". A missing
// column or no rows gives the upper-case "CANNOT DETECT" from the raw form. DetectAndTranslate
// detects a single value and returns the code, or the default when nothing matches.
TEST(DateFormatParser, UnrecognisedOrMissingColumnsGiveTheDefault) {
  TMysqlDateFormatParser p(RegionalSettings::English());
  EXPECT_EQ(p.DetectColumnFormat(Rows({"abc", "def"}), 1), "%Y-%m-%d %H:%i:%s");
  EXPECT_EQ(p.DetectColumnFormatRaw(Rows({"abc", "def"}), 1), "Cannot Detect");
  EXPECT_EQ(p.DetectColumnFormat(Rows({"2020-01-02"}), 2), "%Y-%m-%d %H:%i:%s");
  EXPECT_EQ(p.DetectColumnFormatRaw(Rows({"2020-01-02"}), 2), "CANNOT DETECT");
  EXPECT_EQ(p.DetectColumnFormat({}, 0), "%Y-%m-%d %H:%i:%s");
  EXPECT_EQ(p.DetectColumnFormatRaw({}, 0), "CANNOT DETECT");
  EXPECT_EQ(p.DetectAndTranslate("nothing"), "%Y-%m-%d %H:%i:%s");
  EXPECT_EQ(p.DetectAndTranslate("2020-01-02"), "%Y-%m-%d");
}

}  // namespace
}  // namespace veltrastor
