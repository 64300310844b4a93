#include <gtest/gtest.h>

#include "io/writers/SqlCreator.h"

namespace veltrastor {
namespace {

TEST(SqlCreator, Placeholder) { EXPECT_EQ(MakeParamName("Order Date/Time"), "p_Order_Date_0"); }

}  // namespace
}  // namespace veltrastor
