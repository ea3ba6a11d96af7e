/*
 * Checks row_order_f32 and row_order_i32, which fill an output vector with the row positions that
 * put float or 32-bit integer keys in order, against a reference built with std::stable_sort. The
 * parameterised cases vary the length and how many distinct values the keys are drawn from, and
 * each case is run both ascending and descending. Two more tests cover keys that are all NaN and
 * keys at the ends of the signed 32-bit range.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/kernels/sort/row_order.h"

namespace tarnix {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Stable by `<` on the keys, NaN rows after the others in row order, the whole
// sequence reversed when descending.
template <typename T>
std::vector<std::uint64_t> reference_order(const std::vector<T>& keys, bool descending) {
  std::vector<std::uint64_t> order;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // A key unequal to itself is a NaN, so the same test works for integer keys, where it is
    // always false and no row is held back.
    if (!(keys[i] != keys[i])) order.push_back(i);
  }
  std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return keys[a] < keys[b]; });
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != keys[i]) order.push_back(i);
  }
  // Reversing the whole sequence puts NaN rows first when descending and lists equal keys in
  // falling row order.
  if (descending) std::reverse(order.begin(), order.end());
  return order;
}

struct OrderCase {
  std::string name;
  std::size_t size;
  int distinct;  // keys drawn from this many values (ties when small)
};

// Shown in the test's name.
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class RowOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(RowOrder, MatchesTheStableOrderBothWays) {
  const OrderCase& c = GetParam();
  std::mt19937 gen(7);
  // distinct must be at least 1; with one value (LargeAllEqual) k is always 0, so every float is 0
  // and every integer is the int32 minimum, one long run of ties.
  std::uniform_int_distribution<int> pick(0, c.distinct - 1);
  std::vector<float> floats(c.size);
  std::vector<std::int32_t> ints(c.size);
  for (std::size_t i = 0; i < c.size; ++i) {
    const int k = pick(gen);
    // Every seventh value a NaN, zeros of both signs, negatives and positives.
    floats[i] = k % 7 == 3 ? kNaN : (k % 7 == 5 ? -0.0f : static_cast<float>(k - c.distinct / 2) * 0.5f);
    // The spread wraps around the 32-bit range (in unsigned arithmetic, where wrapping is defined).
    const auto spread = static_cast<std::int32_t>(static_cast<std::uint32_t>(k - c.distinct / 2) * 1000003u);
    // Keys with k % 5 == 0 become the int32 minimum plus k, so some keys cluster at the very
    // bottom of the range.
    ints[i] = k % 5 == 0 ? std::numeric_limits<std::int32_t>::min() + k : spread;
  }
  for (const bool descending : {false, true}) {
    // Filled with 99 so any entry the kernel leaves unwritten fails the comparison; the same
    // buffer then takes the integer result.
    std::vector<std::uint64_t> out(c.size, 99);
    ASSERT_TRUE(row_order_f32(floats, out, descending));
    EXPECT_EQ(out, reference_order(floats, descending)) << "f32 descending=" << descending;
    ASSERT_TRUE(row_order_i32(ints, out, descending));
    EXPECT_EQ(out, reference_order(ints, descending)) << "i32 descending=" << descending;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RowOrder,
                         ::testing::Values(OrderCase{"Empty", 0, 3}, OrderCase{"One", 1, 3},
                                           OrderCase{"ManyTies", 2000, 4}, OrderCase{"FewTies", 5000, 100000},
                                           OrderCase{"Large", 300000, 1000},
                                           OrderCase{"LargeAllEqual", 200000, 1}));

TEST(RowOrder, OnlyNaNKeysKeepRowOrderOrReverseIt) {
  const std::vector<float> keys(150000, kNaN);
  std::vector<std::uint64_t> out(keys.size());
  for (const bool descending : {false, true}) {
    ASSERT_TRUE(row_order_f32(keys, out, descending));
    EXPECT_EQ(out, reference_order(keys, descending));
  }
}

TEST(RowOrder, ExtremeIntegersOrderAsSigned) {
  const std::vector<std::int32_t> keys{0, std::numeric_limits<std::int32_t>::max(), -1,
                                       std::numeric_limits<std::int32_t>::min(), 1};
  std::vector<std::uint64_t> out(keys.size());
  ASSERT_TRUE(row_order_i32(keys, out, false));
  // In signed order this is min (row 3), -1 (row 2), 0 (row 0), 1 (row 4), max (row 1); ordering
  // the raw bits as unsigned would place -1 and min after max.
  EXPECT_EQ(out, (std::vector<std::uint64_t>{3, 2, 0, 4, 1}));
}

}  // namespace
}  // namespace tarnix
