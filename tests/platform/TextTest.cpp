/*
 * Trim removes tabs, spaces and line-break characters at both ends.
 */
#include <gtest/gtest.h>
#include "platform/Text.h"
namespace veltrastor {
TEST(Text, TrimRemovesControlCharacters) { EXPECT_EQ(Trim("\t a b \r\n"), "a b"); }
}
