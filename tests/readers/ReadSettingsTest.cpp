/*
 * Checks where the read-buffer size comes from in an INI file. A [DBRead] value is used unless it
 * is 50 or unreadable, then the [Unload] value, then 50. It also checks that fetch rows outside
 * the accepted range fall back to 50.
 */
#include <gtest/gtest.h>

#include "io/readers/ReadSettings.h"
#include "support/TestSupport.h"

namespace veltrastor {
namespace {

TEST(ReadSettings, DBReadFirstThenUnloadThenTheDefault) {
  test::TempDir dir;
  std::string file = dir.File("config.ini");
  struct Case {
    const char* content;
    int expected;
  } cases[] = {
      {"", 50},
      {"[DBRead]\r\nReadBuffer=200\r\n[Unload]\r\nReadBuffer=300\r\n", 200},
      {"[DBRead]\r\nReadBuffer=50\r\n[Unload]\r\nReadBuffer=300\r\n", 300},
      {"[Unload]\r\nReadBuffer=7\r\n", 7},
      {"[DBRead]\r\nReadBuffer=abc\r\n", 50},
  };
  for (const auto& c : cases) {
    test::WriteWholeFile(file, c.content);
    EXPECT_EQ(ReadBufferSettingFrom(file.c_str()), c.expected) << c.content;
  }
  // 0 and 65536 both become 50 while 65535 is kept, so the upper bound 65535 is inclusive.
  EXPECT_EQ(ValidFetchRows(0), 50);
  EXPECT_EQ(ValidFetchRows(65535), 65535);
  EXPECT_EQ(ValidFetchRows(65536), 50);
}

}  // namespace
}  // namespace veltrastor
