// Detection of date layouts: one table row per catalogue entry (a value written in that
// layout and the name the detector must give), then the rules around the match itself.
#include <gtest/gtest.h>

#include "formats/DateFormatDetector.h"
#include "formats/DateFormatParser.h"

namespace veltrastor {
namespace {

struct DetectCase {
  const char* value;
  const char* format;
};

void PrintTo(const DetectCase& c, std::ostream* os) { *os << '"' << c.value << "\" -> " << c.format; }

// Every catalogue entry that a value can reach. Values are written as sources hold them
// (mixed case, blanks); the detector upper-cases before matching.
const DetectCase kEveryEntry[] = {
    {"10/Oct/2000:13:55:36 -0700", "dd/mon/yyyy:hh24:mi:ss TZR"},
    {"Jan 2 2020 3:04PM", "mon dd yyyy hh:miAM"},
    {"01/02/2020", "mm/dd/yyyy"},
    {"2020.01.02", "yyyy.mm.dd"},
    {"13/02/2020", "dd/mm/yyyy"},
    {"02.01.2020", "dd.mm.yyyy"},
    {"02-01-2020", "dd-mm-yyyy"},
    {"02 Jan 2020", "dd mon yyyy"},
    {"jan 2, 2020", "mon dd, yyyy"},
    {"13:04:05", "hh24:mi:ss"},
    {"Jan 2 2020 3:04:05:123PM", "mon dd yyyy hh:mi:ss:fffAM"},
    {"01-13-2020", "mm-dd-yyyy"},  // only when the second part cannot be a month
    {"2020/01/02", "yyyy/mm/dd"},
    {"20200102", "yyyymmdd"},
    {"20200102130405", "yyyymmddhh24miss"},
    {"02 Jan 2020 13:04:05:123", "dd mon yyyy hh24:mi:ss:fff"},
    {"13:04:05:123", "hh24:mi:ss:fff"},
    {"1:04:05 PM", "hh24:mi:ss AM"},
    {"2020-01-02 13:04:05", "yyyy-mm-dd hh24:mi:ss"},
    {"2020-01-02 13:04", "yyyy-mm-dd hh24:mi"},
    {"20200102 13:04:05", "yyyymmdd hh24:mi:ss"},
    {"2020-01-02 13:04:05.1", "yyyy-mm-dd hh24:mi:ss.f"},
    {"2020-01-02 13:04:05.12", "yyyy-mm-dd hh24:mi:ss.ff"},
    {"2020-01-02 13:04:05.123", "yyyy-mm-dd hh24:mi:ss.fff"},
    {"2020-01-02T13:04:05.123", "yyyy-mm-ddThh24:mi:ss.fff"},
    {"2020.01.02 13:04:05.123", "yyyy.mm.dd hh24:mi:ss.fff"},
    {"2020 01 02 13:04:05", "yyyy mm dd hh24:mi:ss"},
    {"01/02/20", "mm/dd/yy"},
    {"20.01.02", "yy.mm.dd"},
    {"13/02/20", "dd/mm/yy"},
    {"13.02.32", "dd.mm.yy"},  // only when the last part cannot be a day
    {"02-01-20", "dd-mm-yy"},
    {"02 Jan 20", "dd mon yy"},
    {"Jan 2, 20", "mon dd, yy"},
    {"01-13-20", "mm-dd-yy"},
    {"99/12/31", "yy/mm/dd"},  // only when neither mm/dd/yy nor dd/mm/yy reads it
    {"200102", "yymmdd"},
    {"202301", "yyyymm"},
    {"2020-01", "yyyy-mm"},
    {"01/02/20 1:04:05 PM", "mm/dd/yy hh:mi:ss AM"},
    {"2020-01-02", "yyyy-mm-dd"},
    {"13/02/2020 13:04:05", "dd/mm/yyyy hh24:mi:ss"},
    {"01.02.2020 13.04.05", "mm.dd.yyyy hh24.mi.ss"},
    {"2020/01/02 13:04", "yyyy/mm/dd hh24:mi"},
    {"13/02/2020 13:04", "dd/mm/yyyy hh24:mi"},
    {"02-Jan-20", "dd-mon-yy"},
    {"2020/01/02 PM 03:04:05", "yyyy/mm/dd AM hh:mi:ss"},
    {"2020-01-02 PM 03:04:05", "yyyy-mm-dd AM hh:mi:ss"},
    {"2020-01-02-13.04.05.123456", "yyyy-mm-dd-hh24.mi.ss.ffffff"},
    {"2020-01-02 13:04:05.123456", "yyyy-mm-dd hh24:mi:ss.ffffff"},
    {"2020-01-02 13:04:05.1234567", "yyyy-mm-dd hh24:mi:ss.fffffff"},
    {"2020-01-02 13:04:05.123456789", "yyyy-mm-dd hh24:mi:ss.fffffffff"},
    {"2020-01-02 13:04:05.1234567 +02:00", "yyyy-mm-dd hh24:mi:ss.fffffff TZR"},
    {"2020-01-02 13:04:05.123456+02:00", "yyyy-mm-dd hh24:mi:ss.ffffffTZR"},
    {"Thu, 02 Jan 2020", "dy, dd mon yyyy"},
    {"Mon, 02 Jan 2006 15:04:05 +0700", "dy, dd mon yyyy hh24:mi:ss TZR"},
    {"Mon Jan 02 2006 15:04:05 GMT+0700", "dy mon dd yyyy hh24:mi:ss GMTTZR"},
    {"Mon Jan 02 15:04:05 +0700 2006", "dy mon dd hh24:mi:ss TZR yyyy"},
    {"ISODate(\"2020-01-02T13:04:05.123Z\")", "ISODate"},
    {"2020-01-02 13:04:05+02:00", "yyyy-mm-dd hh24:mi:ssTZR"},
    {"2020-01-02 13:04:05Z", "yyyy-mm-dd hh24:mi:ssZ"},
    {"2020-01-02T13:04:05Z", "yyyy-mm-ddThh24:mi:ssZ"},
    {"2020-01-02T13:04:05.123Z", "yyyy-mm-ddThh24:mi:ss.fffZ"},
    {"2020-01-02T13:04:05.123456Z", "yyyy-mm-ddThh24:mi:ss.ffffffZ"},
    {"2020-01-02T13:04:05.123456", "yyyy-mm-ddThh24:mi:ss.ffffff"},
    {"2020-01-02T13:04:05", "yyyy-mm-ddThh24:mi:ss"},
    {"2020-01-02T13:04:05+02:00", "yyyy-mm-ddThh24:mi:ssTZR"},
    {"2020-01-02T13:04:05.123+02:00", "yyyy-mm-ddThh24:mi:ss.fffTZR"},
    {"02.01.2020.", "dd.mm.yyyy."},
    {"02.01.2020. 13:04:05", "dd.mm.yyyy. hh24:mi:ss"},
    {"13.02.2020 13:04:05", "dd.mm.yyyy hh24:mi:ss"},
    {"2020/01/02 13:04:05", "yyyy/mm/dd hh24:mi:ss"},
    {"01/02/20 13:04:05", "mm/dd/yy hh24:mi:ss"},
    {"02-01-20 13:04", "dd-mm-yy hh24:mi"},
    {"01/02/2020 1:04:05 PM", "mm/dd/yyyy hh:mi:ss AM"},
    {"13/02/2020 1:04:05 PM", "dd/mm/yyyy hh:mi:ss AM"},
    {"01/02/20 1:04 PM", "mm/dd/yy hh:mi AM"},
    {"02/01/2020 13.04", "dd/mm/yyyy hh24.mi"},
    {"2020_01_02_13:04:05", "yyyy_mm_dd_hh24:mi:ss"},
    {"2020_01_02 13:04:05", "yyyy_mm_dd hh24:mi:ss"},
    {"2020_01_02 13_04_05", "yyyy_mm_dd hh24_mi_ss"},
    {"2020:01:02", "yyyy:mm:dd"},
    {"2020:01:02 13:04:05", "yyyy:mm:dd hh24:mi:ss"},
    {"2020:01:02 13:04:05+02:00", "yyyy:mm:dd hh24:mi:ssTZR"},
    {"2020-01-02 13:04:05 UTC", "yyyy-mm-dd hh24:mi:ss UTC"},
    {"0.5", "Excel Time"},
    {"43831", "Excel Date"},
    {"43831.5", "Excel DateTime"},
};

class DetectEveryEntry : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectEveryEntry, NamesTheLayout) {
  TDateFormatDetector detector;
  EXPECT_EQ(detector.Detect(GetParam().value), GetParam().format) << "value: " << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, DetectEveryEntry, ::testing::ValuesIn(kEveryEntry));

TEST(DateFormatDetector, CatalogueHas88UniqueEntriesInOrder) {
  const auto& catalogue = TDateFormatDetector::Catalogue();
  ASSERT_EQ(catalogue.size(), 88u);
  EXPECT_EQ(catalogue.front().formatName, "dd/mon/yyyy:hh24:mi:ss TZR");
  EXPECT_EQ(catalogue[58].formatName, "ISODate");
  EXPECT_EQ(catalogue.back().formatName, "Excel DateTime");
  for (size_t i = 0; i < catalogue.size(); ++i)
    for (size_t j = i + 1; j < catalogue.size(); ++j) {
      EXPECT_NE(catalogue[i].formatName, catalogue[j].formatName);
      EXPECT_NE(catalogue[i].pattern, catalogue[j].pattern);
    }
}

// The rules around matching: order as the tie-break, trimming, quotes, case, rejection.
const DetectCase kRules[] = {
    {"01/02/2020", "mm/dd/yyyy"},          // month first when both read
    {"13/02/2020", "dd/mm/yyyy"},
    {"2020", "Excel Date"},                // a bare year is a day number
    {"7", "Excel Date"},
    {"123456", "Cannot Detect"},           // six digits: neither yymmdd (month 34) nor yyyymm
    {"20231301", "Cannot Detect"},         // eight digits, month 13
    {"21200102", "Cannot Detect"},         // eight digits beginning with 21
    {"19991231", "yyyymmdd"},
    {"202301", "yyyymm"},                  // month 23 impossible, so year + month
    {"200102", "yymmdd"},                  // reads as yymmdd first
    {"  '2020-01-02'  ", "yyyy-mm-dd"},    // trimmed, then unquoted
    {"\"2020-01-02\"", "yyyy-mm-dd"},
    {"\t2020-01-02\r\n", "yyyy-mm-dd"},
    {"dec 31, 1999", "mon dd, yyyy"},      // month names in any case
    {"13:04:05 pm", "hh24:mi:ss AM"},
    {"2020-01-02T13:04:05.123z", "yyyy-mm-ddThh24:mi:ss.fffZ"},
    {"isodate(\"whatever\")", "ISODate"},  // only the beginning counts
    {"ISODATE", "ISODate"},
    {"2020-13-02", "Cannot Detect"},
    {"2020-02-32", "Cannot Detect"},
    {"25:00:00", "Cannot Detect"},
    {"hello", "Cannot Detect"},
    {"", "Cannot Detect"},
    {"   ", "Cannot Detect"},
    {"123456.25", "Cannot Detect"},        // six integer digits are no day number
    {"2020-01-02  13:04:05", "yyyy-mm-dd hh24:mi:ss"},  // any run of blanks
    {"2020-01-02\xC2\xA0" "13:04:05", "Cannot Detect"}, // no-break space is not ASCII white space
};

class DetectRules : public ::testing::TestWithParam<DetectCase> {};

TEST_P(DetectRules, Holds) {
  TDateFormatDetector detector;
  EXPECT_EQ(detector.Detect(GetParam().value), GetParam().format) << "value: " << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Rules, DetectRules, ::testing::ValuesIn(kRules));

TEST(DateFormatDetector, LocalMonthNamesAreDetectedAsMonthWords) {
  TDateFormatDetector detector;
  EXPECT_EQ(detector.Detect("02 M\xC3\xA4r 2020"), "dd mon yyyy");  // "Mär"
  EXPECT_EQ(detector.Detect("2. Dez. 2020"), "Cannot Detect");      // "2." is no day
}

}  // namespace
}  // namespace veltrastor
