// From detection to MySQL's own conversion: each value is detected as a column, prepared
// under the detected format code and converted by the test server's STR_TO_DATE with the
// conversion format the parser gives. The server's answer must be the expected date, agree
// with our own decoding, and come without warnings. Needs the private test server.
#include <gtest/gtest.h>
#include <mysql.h>

#include "formats/MysqlDateFormatParser.h"
#include "FormatsTestSupport.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

struct RoundTrip {
  const char* value;
  const char* expected;  // CAST(STR_TO_DATE(...) AS CHAR) as the server writes it
};

const RoundTrip kEnglish[] = {
    {"01/02/2020", "2020-01-02"},
    {"13/02/2020 13:04:05", "2020-02-13 13:04:05"},
    {"2020-01-02 13:04:05.123", "2020-01-02 13:04:05.123000"},
    {"2020-01-02 13:04:05.1234567", "2020-01-02 13:04:05.123456"},
    {"2020-01-02 13:04:05.1234567 +02:00", "2020-01-02 13:04:05.123456"},
    {"Mon, 02 Jan 2006 15:04:05 +0700", "2006-01-02 15:04:05"},
    {"Thu, 02 Jan 2020", "2020-01-02"},
    {"2020/01/02 PM 03:04:05", "2020-01-02 15:04:05"},
    {"2020-01-02 AM 12:04:05", "2020-01-02 00:04:05"},
    {"Jan 2 2020 12:04PM", "2020-01-02 12:04:00"},
    {"Jan 2 2020 3:04:05:123PM", "2020-01-02 15:04:05.123000"},
    {"01/02/2020 1:04:05 PM", "2020-01-02 13:04:05"},
    {"1:04:05 PM", "13:04:05"},
    {"02 Jan 2020", "2020-01-02"},
    {"dec 31, 1999", "1999-12-31"},
    {"02-Jan-20", "2020-01-02"},
    {"01/02/99", "1999-01-02"},
    {"20200102", "2020-01-02"},
    {"20200102130405", "2020-01-02 13:04:05"},
    {"202301", "2023-01-00"},
    {"Mon Jan 02 2006 15:04:05 GMT+0700", "2006-01-02 15:04:05"},
    {"Mon Jan 02 15:04:05 +0700 2006", "2006-01-02 15:04:05"},
    {"10/Oct/2000:13:55:36 -0700", "2000-10-10 13:55:36"},
    {"2020-01-02T13:04:05.123Z", "2020-01-02 13:04:05.123000"},
    {"2020-01-02T13:04:05+02:00", "2020-01-02 13:04:05"},
    {"ISODate(\"2020-01-02T13:04:05.123Z\")", "2020-01-02 13:04:05.123000"},
    {"2020:01:02 13:04:05+02:00", "2020-01-02 13:04:05"},
    {"02.01.2020. 13:04:05", "2020-01-02 13:04:05"},
    {"2020_01_02 13_04_05", "2020-01-02 13:04:05"},
    {"2020-01-02 13:04:05 UTC", "2020-01-02 13:04:05"},
    {"13:04:05", "13:04:05"},
    {"43831", "2020-01-01"},
    {"43831.5", "2020-01-01 12:00:00"},
    {"0.75", "18:00:00"},
};

class MysqlServerFixture : public ::testing::Test {
 protected:
  void Connect() {
    VELTRASTOR_REQUIRE_MYSQL(server);
    conn_ = mysql_init(nullptr);
    ASSERT_NE(conn_, nullptr);
    ASSERT_NE(mysql_real_connect(conn_, server.host.c_str(), server.user.c_str(), server.password.c_str(),
                                 server.database.c_str(), server.port, nullptr, 0),
              nullptr)
        << mysql_error(conn_);
    connected_ = true;
  }
  void TearDown() override {
    if (conn_) mysql_close(conn_);
  }

  // CAST(STR_TO_DATE(value, format) AS CHAR); "NULL" for NULL. Counts the warnings.
  std::string Convert(const std::string& value, const std::string& format, unsigned& warnings) {
    std::string v(value.size() * 2 + 1, '\0'), f(format.size() * 2 + 1, '\0');
    v.resize(mysql_real_escape_string(conn_, v.data(), value.data(), value.size()));
    f.resize(mysql_real_escape_string(conn_, f.data(), format.data(), format.size()));
    std::string sql = "SELECT CAST(STR_TO_DATE('" + v + "', '" + f + "') AS CHAR)";
    if (mysql_query(conn_, sql.c_str()) != 0) return std::string("error: ") + mysql_error(conn_);
    MYSQL_RES* res = mysql_store_result(conn_);
    if (res == nullptr) return std::string("error: ") + mysql_error(conn_);
    MYSQL_ROW row = mysql_fetch_row(res);
    std::string out = row && row[0] ? row[0] : "NULL";
    mysql_free_result(res);
    warnings = mysql_warning_count(conn_);
    return out;
  }

  void Check(TDateFormatParser& parser, const RoundTrip& c) {
    std::string code = parser.DetectColumnFormat({{c.value}}, 0);
    std::string prepared = parser.PrepareValue(c.value, code);
    std::string format = parser.GetDestDateFormat(code);
    unsigned warnings = 0;
    std::string got = Convert(prepared, format, warnings);
    std::string trace = std::string(c.value) + " -> '" + prepared + "' under '" + format + "'";
    EXPECT_EQ(got, c.expected) << trace;
    EXPECT_EQ(warnings, 0u) << trace;
    // Our own decoding agrees with the server's (to the millisecond).
    std::string neutral = parser.DetectValueFormat(c.value);
    std::optional<DateTime> decoded = parser.TryDecodeValue(c.value, neutral);
    ASSERT_TRUE(decoded.has_value()) << trace;
    std::string expected = c.expected;
    std::string ours = IsoDateTime(*decoded);
    if (expected.size() == 8) ours = ours.substr(11);                   // a time
    else if (expected.size() == 10) ours = ours.substr(0, 10);          // a date
    if (expected.find("-00") == std::string::npos) {  // MySQL keeps day 0 of yyyymm
      EXPECT_EQ(ours, expected.substr(0, ours.size())) << trace << " decoded";
    }
  }

  MYSQL* conn_ = nullptr;
  bool connected_ = false;
};

TEST_F(MysqlServerFixture, DetectedFormatsConvertOnTheServer) {
  Connect();
  if (!connected_) return;
  TMysqlDateFormatParser parser(RegionalSettings::English());
  for (const RoundTrip& c : kEnglish) Check(parser, c);

  // Local month names and designators are translated before the server sees them.
  TMysqlDateFormatParser german(test::GermanSettings());
  Check(german, {"02 M\xC3\xA4r 2020", "2020-03-02"});
  Check(german, {"15 Okt 2020 13:04:05:250", "2020-10-15 13:04:05.250000"});
  TMysqlDateFormatParser chinese(test::ChineseAmPmSettings());
  Check(chinese, {"2020/01/02 \xE4\xB8\x8B\xE5\x8D\x88 03:04:05", "2020-01-02 15:04:05"});
}

}  // namespace
}  // namespace veltrastor
