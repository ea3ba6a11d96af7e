/*
 * Tests group_keys, which turns a one-dimensional array into sorted distinct keys stored as 32-bit
 * patterns, a group number per position, and a count per group. Float32 keys compare by bit
 * pattern with NaN patterns last. Int32 keys sort as signed values. Float64 input succeeds but
 * yields no keys.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/table/key_groups.h"
#include "table_fixtures.h"

namespace tarnix::table {
namespace {

using testing_support::array_of;
using testing_support::bits;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Reads the group number of each of the first n positions through KeyGroups::group.
std::vector<std::uint32_t> groups_of(const KeyGroups& g, std::size_t n) {
  std::vector<std::uint32_t> out;
  for (std::size_t p = 0; p < n; ++p) out.push_back(g.group(p));
  return out;
}

TEST(KeyGroups, FloatKeysByBitPatternInOrderWithNaNLast) {
  // A NaN whose bit pattern differs from kNaN, so the two fall into separate groups.
  const float other_nan = std::bit_cast<float>(std::uint32_t{0x7FC00001u});
  const std::vector<float> values{2.0f, kNaN, -0.0f, 0.0f, other_nan, 2.0f, -1.0f, kNaN, 0.0f};
  const CoreArray array = array_of(DType::Float32, values, Shape{values.size()});
  auto groups = group_keys(array);
  ASSERT_TRUE(groups.ok());
  // -0.0 met before 0.0 keeps its place; NaN patterns last, in first-occurrence order.
  EXPECT_EQ(groups.value().keys, bits({-1.0f, -0.0f, 0.0f, 2.0f, kNaN, other_nan}));
  // With keys ordered -1, -0, 0, 2, kNaN, other_nan, the value 2.0 maps to 3, kNaN to 4, -0.0 to
  // 1, 0.0 to 2, other_nan to 5 and -1.0 to 0.
  EXPECT_EQ(groups_of(groups.value(), values.size()), (std::vector<std::uint32_t>{3, 4, 1, 2, 5, 3, 0, 4, 2}));
  // The sizes count 2.0, 0.0 and kNaN twice each, and every other key once.
  EXPECT_EQ(groups.value().sizes, (std::vector<std::uint64_t>{1, 1, 2, 2, 2, 1}));
}

// Int32 keys are looked up by value in a table when they span a short range
// and through a hash map otherwise; both give the same groups.
struct IntCase {
  std::string name;
  std::vector<std::int32_t> values;
  std::vector<std::int32_t> keys;
  std::vector<std::uint32_t> group_of;
};

// Shown in the test's name.
void PrintTo(const IntCase& c, std::ostream* os) { *os << c.name; }

class IntKeyGroups : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntKeyGroups, SortedAsIntegers) {
  const IntCase& c = GetParam();
  const CoreArray array = array_of(DType::Int32, c.values, Shape{c.values.size()});
  auto groups = group_keys(array);
  ASSERT_TRUE(groups.ok());
  std::vector<std::int32_t> keys;
  // Keys are held as uint32, so they are cast back to compare as signed values.
  for (std::uint32_t k : groups.value().keys) keys.push_back(static_cast<std::int32_t>(k));
  EXPECT_EQ(keys, c.keys);
  EXPECT_EQ(groups_of(groups.value(), c.values.size()), c.group_of);
}

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// ShortRange 5, -3, 5, 0 gives keys -3, 0, 5 and groups 2, 0, 2, 1. FullRange puts kMin first,
// proving a signed sort over the widest span. Empty gives no keys.
INSTANTIATE_TEST_SUITE_P(
    Ranges, IntKeyGroups,
    ::testing::Values(IntCase{"ShortRange", {5, -3, 5, 0}, {-3, 0, 5}, {2, 0, 2, 1}},
                      IntCase{"FullRange", {kMax, kMin, 0, kMax}, {kMin, 0, kMax}, {2, 0, 1, 2}},
                      IntCase{"Empty", {}, {}, {}}));

TEST(KeyGroups, OtherElementTypesHaveNoKeys) {
  const CoreArray array = array_of(DType::Float64, std::vector<double>{1.0, 2.0}, Shape{2});
  auto groups = group_keys(array);
  ASSERT_TRUE(groups.ok());
  // An unsupported element type is not an error; the result is ok with an empty key list.
  EXPECT_TRUE(groups.value().keys.empty());
}

}  // namespace
}  // namespace tarnix::table
