/*
 * Tests the float32 sorts (the serial sort_f32 and argsort_f32, parallel_sort_f32, the radix
 * engine radix::LsdSort with its key and conversion helpers, and the array-level sort_method and
 * argsort_method) against one stable reference order. Each generator in kData builds a vector of a
 * given length from a shared random engine, and each path is run on every generator at several
 * lengths, ascending and descending. Sorted values are compared as bit patterns, so the order of
 * signed zeros and the payloads of NaNs count, and positions come back as floats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/kernels/sort/parallel_sort.h"
#include "core/kernels/sort/radix_sort.h"
#include "core/kernels/sort/sort.h"
#include "core/ops/sort.h"

namespace tarnix {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The positions in the one order every path must give: stable by `<` on the
// numbers, NaNs after them in input order, all reversed when descending.
std::vector<std::uint64_t> reference_order(const std::vector<float>& v, bool descending) {
  std::vector<std::uint64_t> order;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // NaNs are held out of the sort because `<` is false for them, then appended in input order.
    if (!std::isnan(v[i])) order.push_back(i);
  }
  // -0.0 and 0.0 compare equal under `<`, so stable_sort keeps them in input order, which the
  // bitwise comparison of values then checks.
  std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return v[a] < v[b]; });
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (std::isnan(v[i])) order.push_back(i);
  }
  if (descending) std::reverse(order.begin(), order.end());
  return order;
}

std::vector<std::uint32_t> bits_of(const std::vector<float>& v) {
  std::vector<std::uint32_t> bits(v.size());
  std::transform(v.begin(), v.end(), bits.begin(), [](float f) { return std::bit_cast<std::uint32_t>(f); });
  return bits;
}

// Expected sort output, compared bit for bit (signs of zeros, NaN payloads).
std::vector<std::uint32_t> expected_values(const std::vector<float>& v, bool descending) {
  std::vector<float> sorted;
  for (auto i : reference_order(v, descending)) sorted.push_back(v[i]);
  return bits_of(sorted);
}

std::vector<float> expected_positions(const std::vector<float>& v, bool descending) {
  std::vector<float> positions;
  // Positions are exact as floats here, since every length checked with positions stays far below
  // 2^24.
  for (auto i : reference_order(v, descending)) positions.push_back(static_cast<float>(i));
  return positions;
}

struct Data {
  std::string name;
  // A plain function pointer, which the capture-free lambdas below convert to.
  std::vector<float> (*make)(std::size_t n, std::mt19937& rng);
};

const Data kData[] = {
    {"uniform", [](std::size_t n, std::mt19937& rng) {
       std::vector<float> v(n);
       std::uniform_real_distribution<float> d(-1e3f, 1e3f);
       for (auto& x : v) x = d(rng);
       return v;
     }},
    {"any bits but NaN", [](std::size_t n, std::mt19937& rng) {
       std::vector<float> v(n);
       for (auto& x : v) {
         // Draws raw 32-bit patterns and redraws on NaN, so infinities, subnormals and both zeros
         // can all appear.
         do x = std::bit_cast<float>(static_cast<std::uint32_t>(rng())); while (std::isnan(x));
       }
       return v;
     }},
    // Few distinct values: long runs of ties, signed zeros, infinities, NaNs of both signs.
    {"ties zeros NaN", [](std::size_t n, std::mt19937& rng) {
       const float pool[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.5f, kInf, -kInf, kNaN, -kNaN, 1e-45f, -1e-45f};
       std::vector<float> v(n);
       // Both NaN signs go after the numbers in input order, and the two zeros keep their input
       // order among themselves.
       for (auto& x : v) x = pool[rng() % std::size(pool)];
       return v;
     }},
    {"all NaN", [](std::size_t n, std::mt19937&) {
       std::vector<float> v(n, kNaN);
       // Every third entry gets one of seven distinct NaN bit patterns, so the bitwise comparison
       // sees whether NaNs keep their input order.
       for (std::size_t i = 0; i < n; i += 3) v[i] = std::bit_cast<float>(0xFFC00001u + static_cast<std::uint32_t>(i % 7));
       return v;
     }},
    {"zeros only", [](std::size_t n, std::mt19937& rng) {
       std::vector<float> v(n);
       for (auto& x : v) x = (rng() & 1) ? -0.0f : 0.0f;
       return v;
     }},
    // Keys that differ in one digit only, so most passes are skipped.
    {"one digit varies", [](std::size_t n, std::mt19937& rng) {
       std::vector<float> v(n);
       // Only bits 12 to 19 vary; the rest of every key is the same.
       for (auto& x : v) x = std::bit_cast<float>(static_cast<std::uint32_t>(0x40000000u | ((rng() & 0xFFu) << 12)));
       return v;
     }},
    // Most values in a narrow range, a few far out: the sample may miss the
    // outliers, whose keys then fall outside the range the buckets were cut for.
    {"narrow with outliers", [](std::size_t n, std::mt19937& rng) {
       std::vector<float> v(n);
       std::uniform_real_distribution<float> d(1000.0f, 1000.5f);
       for (auto& x : v) x = d(rng);
       // Index 0 always gets -kInf, so even short vectors hold one outlier; 3e38f first appears at
       // index 9973.
       for (std::size_t i = 0; i < n; i += 9973) v[i] = (i % 2) ? 3e38f : -kInf;
       return v;
     }},
    {"mostly NaN", [](std::size_t n, std::mt19937& rng) {
       std::vector<float> v(n, -kNaN);
       for (auto& x : v) {
         // About one entry in fifty becomes an integer from 0 to 99; the rest stay -kNaN.
         if (rng() % 50 == 0) x = static_cast<float>(rng() % 100);
       }
       return v;
     }},
    {"descending run", [](std::size_t n, std::mt19937&) {
       std::vector<float> v(n);
       // Strictly decreasing, so an ascending sort reverses the input entirely.
       for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(n - i) / 4.0f;
       return v;
     }},
};

// Besides 0 and 1, several sizes come in adjacent pairs (20 and 21, 1024 and 1025, 100,000 and
// 100,001), so neighbouring lengths are both run.
const std::size_t kSizes[] = {0, 1, 2, 5, 20, 21, 1024, 1025, 3000, 100'000, 100'001, 150'000};

TEST(Sort, MatchesStableOrderAtEverySize) {
  // One engine serves every generator and size, so each case gets fresh data, fixed by the seed.
  std::mt19937 rng(7);
  for (const auto& data : kData) {
    for (std::size_t n : kSizes) {
      const auto v = data.make(n, rng);
      for (bool descending : {false, true}) {
        SCOPED_TRACE(data.name + " n=" + std::to_string(n) + (descending ? " descending" : ""));
        // 123.0f fills the output so any entry left unwritten fails the comparison; the same
        // buffer then takes argsort's float positions.
        std::vector<float> out(n, 123.0f);
        ASSERT_TRUE(sort_f32(v, out, descending));
        EXPECT_EQ(bits_of(out), expected_values(v, descending));
        ASSERT_TRUE(argsort_f32(v, out, descending));
        EXPECT_EQ(out, expected_positions(v, descending));
      }
    }
  }
}

TEST(ParallelSort, MatchesStableOrder) {
  std::mt19937 rng(5);
  for (const auto& data : kData) {
    for (std::size_t n : {1u, 2u, 1000u, 40'000u, 300'000u}) {
      const auto v = data.make(n, rng);
      for (bool descending : {false, true}) {
        SCOPED_TRACE(data.name + " n=" + std::to_string(n) + (descending ? " descending" : ""));
        std::vector<float> out(n, 123.0f);
        ASSERT_TRUE(parallel_sort_f32(v, out, descending));
        EXPECT_EQ(bits_of(out), expected_values(v, descending));
      }
    }
  }
}

// The serial radix engine on both digit widths and index widths.
template <int kBits, typename Items>
void check_engine() {
  std::mt19937 rng(11);
  for (const auto& data : kData) {
    for (std::size_t n : {0u, 1u, 2u, 3u, 37u, 1000u, 5003u}) {
      const auto v = data.make(n, rng);
      for (bool descending : {false, true}) {
        SCOPED_TRACE(data.name + " n=" + std::to_string(n) + (descending ? " descending" : ""));
        // The engine works in caller-owned scratch: x always, y only when sorting positions, while
        // value items get a null second buffer.
        std::vector<typename Items::Item> x(n + 1), y(n + 1);
        std::vector<float> out(n, 123.0f);
        constexpr bool kValues = std::is_same_v<Items, radix::ValueItems>;
        ASSERT_TRUE((radix::LsdSort<kBits, Items>::run(v, out, descending, x.data(), kValues ? nullptr : y.data())));
        if constexpr (kValues) {
          EXPECT_EQ(bits_of(out), expected_values(v, descending));
        } else {
          EXPECT_EQ(out, expected_positions(v, descending));
        }
      }
    }
  }
}

TEST(RadixSort, ValuesAndPositions) {
  // 11 and 8 are the kBits digit widths; values and 64-bit positions run at both, 32-bit positions
  // at 11.
  check_engine<11, radix::ValueItems>();
  check_engine<8, radix::ValueItems>();
  check_engine<11, radix::PositionItems<std::uint32_t>>();
  check_engine<11, radix::PositionItems<std::uint64_t>>();
  check_engine<8, radix::PositionItems<std::uint64_t>>();
}

TEST(RadixSort, KeysFollowFloatOrder) {
  // Each neighbouring pair must map to strictly increasing keys, from -inf through the negative
  // subnormal to zero, the smallest subnormal, the smallest normal float and on up to +inf.
  const float ascending[] = {-kInf, -3e38f, -1.5f, -1e-45f, 0.0f, 1e-45f, 1.17549435e-38f, 1.0f, 3e38f, kInf};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(radix::float_key(std::bit_cast<std::uint32_t>(ascending[i])),
              radix::float_key(std::bit_cast<std::uint32_t>(ascending[i + 1])))
        << ascending[i];
  }
  // The two zeros map to one key, matching `<`, which treats them as equal.
  EXPECT_EQ(radix::float_key(std::bit_cast<std::uint32_t>(-0.0f)), radix::float_key(std::bit_cast<std::uint32_t>(0.0f)));
  // All exponent bits set with a nonzero mantissa is a NaN whatever the sign; 0xFF800000 has a
  // zero mantissa and is -inf.
  EXPECT_TRUE(radix::is_nan_bits(0x7F800001u));
  EXPECT_TRUE(radix::is_nan_bits(0xFFC00000u));
  EXPECT_FALSE(radix::is_nan_bits(0xFF800000u));
}

TEST(RadixSort, PositionsRoundToNearestEven) {
  constexpr std::uint64_t k24 = std::uint64_t{1} << 24;
  struct Case {
    std::uint64_t position;
    double expected;
  };
  // From 2^24 floats are 2 apart, so 2^24 + 1 sits midway and goes to 2^24 with its even mantissa,
  // while 2^24 + 3 goes up to 2^24 + 4; from 2^25 the spacing is 4, so 3·2^24 + 3 lies 3 past a
  // float and rounds up.
  const Case cases[] = {
      {k24 - 1, 16777215.0},
      {k24, 16777216.0},
      {k24 + 1, 16777216.0},        // tie, to even
      {k24 + 2, 16777218.0},
      {k24 + 3, 16777220.0},        // tie, to even (up)
      {3 * k24 + 3, 50331652.0},    // rest 3 of 4: up
      {(std::uint64_t{1} << 40) + (std::uint64_t{1} << 16), 1099511627776.0},  // tie, to even
      {~std::uint64_t{0}, 18446744073709551616.0},                             // carries to 2^64
  };
  for (const auto& c : cases) EXPECT_EQ(radix::position_to_f32(c.position), static_cast<float>(c.expected)) << c.position;
  // Everything else agrees with the hardware conversion in its default rounding.
  std::mt19937_64 rng(3);
  for (int i = 0; i < 100000; ++i) {
    // Shifting by a random amount spreads the values over every bit length, not only the largest
    // magnitudes.
    const std::uint64_t p = rng() >> (rng() % 64);
    ASSERT_EQ(radix::position_to_f32(p), static_cast<float>(p)) << p;
  }
}

TEST(RadixSort, ScratchRefusesWhatCannotBeHad) {
  // SIZE_MAX / 2 floats needs more bytes than size_t can count, and 2^61 eight-byte items is
  // exactly 2^64 bytes, which wraps to 0 in size_t; both must yield null.
  EXPECT_EQ(radix::try_allocate<float>(std::numeric_limits<std::size_t>::max() / 2), nullptr);
  EXPECT_EQ(radix::try_allocate<std::uint64_t>(std::size_t{1} << 61), nullptr);
}

TEST(Sort, MethodsRefuseOtherTypesAndKeepShape) {
  for (DType t : {DType::Int32, DType::Float64, DType::Bool}) {
    // The arrays have no elements, so the error comes from the type alone.
    auto a = core_array_zeros({0}, t);
    ASSERT_TRUE(a.ok());
    auto s = sort_method(*a, false);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, ErrorKind::TypeError);
    EXPECT_EQ(s.error().message, "sort() currently only supports Float32");
    auto p = argsort_method(*a, true);
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error().message, "argsort() currently only supports Float32");
  }
  const float data[] = {4, 3, 2, 1, 0, -1};
  auto a = core_array_from_f32(data, {2, 3});
  ASSERT_TRUE(a.ok());
  auto s = sort_method(*a, false);
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->shape(), (Shape{2, 3}));
  // The 2x3 input comes back ordered across both rows, not row by row (which would give 2, 3, 4,
  // -1, 0, 1), and keeps its 2x3 shape.
  EXPECT_EQ(std::vector<float>(s->f32().begin(), s->f32().end()), (std::vector<float>{-1, 0, 1, 2, 3, 4}));
  // Sorting leaves the source array untouched.
  EXPECT_EQ(a->f32()[0], 4.0f);
}

}  // namespace
}  // namespace tarnix
