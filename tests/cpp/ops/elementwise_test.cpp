#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/base/saturate.h"
#include "core/kernels/elementwise/binary_rules.h"
#include "core/kernels/elementwise/unary_rules.h"
#include "core/ops/elementwise.h"
#include "core/runtime/arena.h"

namespace tarnix {
namespace {

struct SaturationCase {
  float x;
  std::int32_t expected;
};

// Shown in the test's name.
void PrintTo(const SaturationCase& c, std::ostream* os) { *os << c.x << " -> " << c.expected; }

class F32ToI32 : public testing::TestWithParam<SaturationCase> {};

TEST_P(F32ToI32, TruncatesAndClamps) { EXPECT_EQ(f32_to_i32_saturating(GetParam().x), GetParam().expected); }

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Values, F32ToI32,
    testing::Values(SaturationCase{0.0f, 0}, SaturationCase{-0.0f, 0}, SaturationCase{5.7f, 5},
                    SaturationCase{-5.7f, -5}, SaturationCase{NAN, 0}, SaturationCase{-NAN, 0},
                    SaturationCase{2147483520.0f, 2147483520}, SaturationCase{2147483648.0f, kMax},
                    SaturationCase{3e9f, kMax}, SaturationCase{INFINITY, kMax},
                    SaturationCase{-2147483648.0f, kMin}, SaturationCase{-3e9f, kMin},
                    SaturationCase{-INFINITY, kMin}));

TEST(Convert, DoubleToIntegerSaturates) {
  EXPECT_EQ(f64_to_i32_saturating(NAN), 0);
  EXPECT_EQ(f64_to_i32_saturating(2147483647.9), kMax);
  EXPECT_EQ(f64_to_i32_saturating(-2147483648.9), kMin);
  EXPECT_EQ(f64_to_i32_saturating(-7.9), -7);
  EXPECT_EQ(f64_to_i64_saturating(9.3e18), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(f64_to_i64_saturating(-INFINITY), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(f64_to_i64_saturating(-NAN), 0);
  EXPECT_EQ(f64_to_i64_saturating(4503599627370497.0), 4503599627370497);
}

TEST(Signum, CarriesTheSignBit) {
  EXPECT_EQ(signum_f32(0.0f), 1.0f);
  EXPECT_EQ(signum_f32(-0.0f), -1.0f);
  EXPECT_EQ(signum_f32(-INFINITY), -1.0f);
  EXPECT_TRUE(std::isnan(signum_f32(NAN)));
}

CoreArray ramp(std::size_t n) {
  std::vector<float> data(n);
  for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<float>(i % 1000) * 0.01f - 3.0f;
  return std::move(core_array_from_f32(data, {n})).value();
}

// The four methods hold the calling thread's arena while they compute and
// hand it back free, offset 0; the first one creates the arena.
TEST(ArenaMethods, LeaveTheArenaFreeAndCreateItOnFirstUse) {
  const char* saved = std::getenv("TARNIX_ARENA_SIZE");
  unsetenv("TARNIX_ARENA_SIZE");
  std::thread([] {
    const CoreArray input = ramp(100000);
    EXPECT_FALSE(scratch_arena_view().created);
    for (auto method : {&exp_method, &log_method, &sin_method, &sqrt_method}) {
      ASSERT_TRUE(method(input).ok());
      const ScratchArenaView view = scratch_arena_view();
      EXPECT_TRUE(view.created);
      EXPECT_FALSE(view.taken);
      EXPECT_EQ(view.offset, 0u);
      EXPECT_EQ(view.length, 1048576u);
    }
    // The other methods never touch it.
    EXPECT_TRUE(cos_method(input).ok());
    EXPECT_FALSE(scratch_arena_view().taken);
  }).join();
  std::thread([] {
    ASSERT_TRUE(cos_method(ramp(10)).ok());
    EXPECT_FALSE(scratch_arena_view().created);
  }).join();
  if (saved) setenv("TARNIX_ARENA_SIZE", saved, 1);
}

// A caller that already holds its arena (a piece running on the calling
// thread) still gets the full result; its hold is untouched.
TEST(ArenaMethods, WorkWhenTheArenaIsAlreadyHeld) {
  std::thread([] {
    const CoreArray input = ramp(5000);
    ScratchArenaLease outer = scratch_arena_acquire();
    auto result = exp_method(input);
    ASSERT_TRUE(result.ok());
    for (std::size_t i = 0; i < 5000; ++i) ASSERT_EQ(result->f32()[i], rules::ExpRule{}(input.f32()[i]));
    EXPECT_TRUE(scratch_arena_view().taken);
  }).join();
}

// Pieces of every size write exactly their own range: compare a long parallel
// run with the rule applied one element at a time, on both sides of where the
// rule's work is first split.
TEST(ParallelElementwiseMap, EqualsTheOneElementRuleEverywhere) {
  constexpr Split split = split_of<rules::Arctan2Rule, float>();
  for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, split.from - 1, split.from, split.from + 1,
                        split.from + split.grain + 2, std::size_t{32769}, std::size_t{1000003}}) {
    const CoreArray a = ramp(n);
    auto result = arctan2_method(a, a);
    ASSERT_TRUE(result.ok());
    for (std::size_t i = 0; i < n; ++i) {
      ASSERT_EQ(result->f32()[i], rules::Arctan2Rule{}(a.f32()[i], a.f32()[i])) << "n=" << n << " i=" << i;
    }
  }
}

// The methods that take every element type split each type by its own cost
// per value; around each type's first split, every element is the rule's.
template <typename T, typename Rule>
void expect_each_element_is_the_rule(DType dtype, const Rule& rule,
                                     Result<CoreArray> (*method)(const CoreArray&)) {
  constexpr Split split = split_of<Rule, T>();
  // Each length draws other values, so a stale buffer cannot pass for a result.
  for (std::size_t n : {split.from - 1, split.from + 1, split.from + 3 * split.grain + 3}) {
    auto input = core_array_allocate({n}, dtype, Fill::Zeros);
    ASSERT_TRUE(input.ok());
    std::span<T> x = input->template values<T>();
    for (std::size_t i = 0; i < n; ++i) {
      if constexpr (std::is_same_v<T, std::uint8_t>) {
        x[i] = (i + n) % 3 != 0;
      } else {
        x[i] = static_cast<T>((i + n) % 7 == 0 ? 0 : (i + n) % 23 + 1);
      }
    }
    auto result = method(*input);
    ASSERT_TRUE(result.ok());
    const std::span<const T> y = result->template values<T>();
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(y[i], rule(x[i])) << "n=" << n << " i=" << i;
  }
}

TEST(ParallelElementwiseMap, SplitsEveryElementTypeByItsOwnCost) {
  expect_each_element_is_the_rule<double>(DType::Float64, rules::SinRule{}, &sin_method);
  expect_each_element_is_the_rule<std::int32_t>(DType::Int32, detail::OnInt32<rules::ExpRule>{}, &exp_method);
  expect_each_element_is_the_rule<std::int64_t>(DType::Int64, detail::OnInt64<rules::LogRule>{}, &log_method);
  expect_each_element_is_the_rule<std::uint8_t>(DType::Bool, detail::OnBool<rules::SqrtRule>{}, &sqrt_method);
}

}  // namespace
}  // namespace tarnix
