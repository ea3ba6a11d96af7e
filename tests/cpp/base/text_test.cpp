/*
 * Checks quoted_name_list, which quotes each name and joins two with "and" or three or more with
 * commas and a final ", and". It also checks sum_as_string, whose exact decimal sum of two 64-bit
 * values carries past UINT64_MAX.
 */
#include <gtest/gtest.h>

#include "core/base/text/decimal.h"
#include "core/base/text/name_list.h"

namespace tarnix {
namespace {

TEST(QuotedNameList, JoinsLikeTheInterpretersMessages) {
  EXPECT_EQ(quoted_name_list({"a"}), "'a'");
  EXPECT_EQ(quoted_name_list({"stop", "num"}), "'stop' and 'num'");
  EXPECT_EQ(quoted_name_list({"index", "columns", "values"}), "'index', 'columns', and 'values'");
  EXPECT_EQ(quoted_name_list({"a_ptr", "b_ptr", "out_ptr", "count"}), "'a_ptr', 'b_ptr', 'out_ptr', and 'count'");
}

TEST(SumAsString, IsTheExactDecimalSum) {
  EXPECT_EQ(sum_as_string(0, 0), "0");
  EXPECT_EQ(sum_as_string(2, 3), "5");
  EXPECT_EQ(sum_as_string(UINT64_MAX, 1), "18446744073709551616");
  EXPECT_EQ(sum_as_string(UINT64_MAX, UINT64_MAX), "36893488147419103230");
}

}  // namespace
}  // namespace tarnix
