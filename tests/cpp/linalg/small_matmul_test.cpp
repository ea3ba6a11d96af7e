/*
 * Checks the two instruction-set builds of the small single-precision matrix-multiply kernel
 * against the same expected results. Each case pairs a Variant, which holds the kernel entry and a
 * check of whether the processor can run it, with the matrix shape. Every test skips when that
 * check fails. The tests check exact integer products on shapes around the kernel's block edges,
 * where fused multiply-adds are used, that an empty inner dimension writes zeros, that an empty
 * output is left alone, and that the kernel accepts unaligned buffers.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/linalg/small_matmul.h"
#include "core/runtime/cpu_features.h"
#include "matmul_test_data.h"

namespace tarnix {
namespace {

using Kernel = void (*)(const float*, const float*, float*, std::uint64_t, std::uint64_t, std::uint64_t) noexcept;

// One build under test; PrintTo makes gtest show the name instead of raw bytes in test names.
struct Variant {
  const char* name;
  Kernel kernel;
  // Checked before the kernel is ever called; the AVX2 build needs both the avx2 and fma flags.
  bool (*runs_here)();
  friend void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }
};

// Both builds, each against the same expectations (so also against each other).
const Variant kVariants[] = {
    {"Avx2", &small_matmul_f32_avx2, [] { return cpu_features().avx2 && cpu_features().fma; }},
    {"Avx512", &small_matmul_f32_avx512, [] { return cpu_features().avx512f; }},
};

// A is m×k, B is k×n and C is m×n, all row-major, as the r * n + col indexing below shows.
struct Dims {
  std::uint64_t m, k, n;
  friend void PrintTo(const Dims& d, std::ostream* os) { *os << d.m << "x" << d.k << "x" << d.n; }
};

// Shapes on both sides of the 6-row, 16-column and 8-column block edges.
const Dims kEdgeShapes[] = {{1, 3, 1},   {5, 4, 7},   {6, 1, 16}, {6, 5, 15},  {7, 9, 17},  {11, 2, 9},
                            {12, 7, 32}, {13, 3, 24}, {3, 4, 40}, {8, 3, 47},  {6, 2, 33},  {12, 2, 63},
                            {18, 6, 47}, {64, 64, 64}};

// Runs every test on each variant and shape pair.
class SmallKernelShapes : public ::testing::TestWithParam<std::tuple<Variant, Dims>> {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body, and so the kernel call, from running at all.
    if (!variant().runs_here()) GTEST_SKIP() << variant().name << " does not run on this processor";
  }
  const Variant& variant() const { return std::get<0>(GetParam()); }
  const Dims& dims() const { return std::get<1>(GetParam()); }
};

// Exact equality with reference_product is required. The NaN-filled output fails at any cell the
// kernel leaves unwritten, because NaN never compares equal.
TEST_P(SmallKernelShapes, IntegerProductsAreExactAndOverwriteTheOutput) {
  const auto [m, k, n] = dims();
  const auto a = testing::small_integers(m * k, 1);
  const auto b = testing::small_integers(k * n, 2);
  auto c = testing::nan_filled(m * n);
  variant().kernel(a.data(), b.data(), c.data(), m, k, n);
  EXPECT_EQ(c, testing::reference_product(a, b, m, k, n));
}

// Row [-(1 + 2^-11), 1 + 2^-12] times column [1, 1 + 2^-12]: a fused step
// keeps the second product's low bit (2^-24); a rounded product loses it (0).
TEST_P(SmallKernelShapes, FusedStepsExactlyInsideTheVectorBlocks) {
  // The inner dimension is fixed at 2 here, whatever dims().k is.
  const std::uint64_t m = dims().m, n = dims().n;
  // The first product, -(1 + 2^-11) × 1, is exact in float, so the result depends only on whether
  // the second multiply is rounded before the add.
  const float lo = 1.0f + std::ldexp(1.0f, -12);
  std::vector<float> a(m * 2), b(2 * n);
  for (std::uint64_t r = 0; r < m; ++r) a[r * 2] = -(1.0f + std::ldexp(1.0f, -11)), a[r * 2 + 1] = lo;
  for (std::uint64_t c = 0; c < n; ++c) b[c] = 1.0f, b[n + c] = lo;
  auto c = testing::nan_filled(m * n);
  variant().kernel(a.data(), b.data(), c.data(), m, 2, n);
  // Rows covered by whole 6-row blocks, e.g. m = 13 gives 12; the leftover rows go through
  // narrower paths.
  const std::uint64_t block_rows = m / 6 * 6;
  for (std::uint64_t r = 0; r < m; ++r)
    for (std::uint64_t col = 0; col < n; ++col) {
      // For {13, 3, 24}: rows 0–11 are fused for col < 16 and row 12 for col < 24, while every
      // other cell comes from a rounded product and so must be exactly 0.
      const bool fused = r < block_rows ? col < n / 16 * 16 : col < n / 8 * 8;
      EXPECT_EQ(c[r * n + col], fused ? std::ldexp(1.0f, -24) : 0.0f) << "row " << r << " column " << col;
    }
}

// With k = 0 no element of A or B forms a product, so one float stands in for both, and every
// output cell must still be overwritten with zero.
TEST_P(SmallKernelShapes, EmptyInnerDimensionWritesZeros) {
  const std::uint64_t m = dims().m, n = dims().n;
  auto c = testing::nan_filled(m * n);
  const float unused = 1.0f;
  variant().kernel(&unused, &unused, c.data(), m, 0, n);
  EXPECT_EQ(c, std::vector<float>(m * n, 0.0f));
}

// 2 variants × 14 shapes gives 28 runs of each test above.
INSTANTIATE_TEST_SUITE_P(Edges, SmallKernelShapes, ::testing::Combine(::testing::ValuesIn(kVariants),
                                                                      ::testing::ValuesIn(kEdgeShapes)));

// Tests that depend only on the build; each one skips inline, since there is no SetUp.
class SmallKernelVariant : public ::testing::TestWithParam<Variant> {};

TEST_P(SmallKernelVariant, EmptyOutputIsNotTouched) {
  if (!GetParam().runs_here()) GTEST_SKIP() << GetParam().name << " does not run on this processor";
  float guard = 5.0f;
  const float one = 1.0f;
  // m = 0 and then n = 0: C has no cells either time, so the guard float passed as C must keep 5.
  GetParam().kernel(&one, &one, &guard, 0, 1, 1);
  GetParam().kernel(&one, &one, &guard, 1, 1, 0);
  EXPECT_EQ(guard, 5.0f);
}

// Caller buffers may sit at any byte address: the same bits as aligned ones.
TEST_P(SmallKernelVariant, OperandsAtAnyByteAddress) {
  if (!GetParam().runs_here()) GTEST_SKIP() << GetParam().name << " does not run on this processor";
  // 13 = 2×6 + 1 and 37 = 2×16 + 5, so whole blocks and both kinds of tail are hit.
  const std::uint64_t m = 13, k = 5, n = 37;
  const auto a = testing::small_integers(m * k, 3);
  const auto b = testing::small_integers(k * n, 4);
  const auto expected = testing::reference_product(a, b, m, k, n);
  for (std::size_t offset : {1, 2, 3}) {
    // A, B and C lie back to back, 4 bytes per float, after 1, 2 or 3 bytes of shift, so every
    // operand starts off the 4-byte grid of the vector's start.
    std::vector<unsigned char> bytes(4 * (m * k + k * n + m * n) + offset);
    unsigned char* at = bytes.data() + offset;
    auto* pa = reinterpret_cast<float*>(at);
    auto* pb = reinterpret_cast<float*>(at + 4 * m * k);
    auto* pc = reinterpret_cast<float*>(at + 4 * (m * k + k * n));
    // Values are moved with memcpy rather than read or written through the misaligned float
    // pointers.
    std::memcpy(pa, a.data(), 4 * a.size());
    std::memcpy(pb, b.data(), 4 * b.size());
    GetParam().kernel(pa, pb, pc, m, k, n);
    std::vector<float> c(m * n);
    std::memcpy(c.data(), pc, 4 * c.size());
    EXPECT_EQ(c, expected) << "offset " << offset;
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, SmallKernelVariant, ::testing::ValuesIn(kVariants));

}  // namespace
}  // namespace tarnix
