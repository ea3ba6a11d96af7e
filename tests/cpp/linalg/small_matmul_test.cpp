#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/linalg/small_matmul_avx2.h"
#include "core/runtime/cpu_features.h"
#include "matmul_test_data.h"

namespace tarnix {
namespace {

bool has_kernel() { return cpu_features().avx2 && cpu_features().fma; }

struct Dims {
  std::uint64_t m, k, n;
  friend void PrintTo(const Dims& d, std::ostream* os) { *os << d.m << "x" << d.k << "x" << d.n; }
};

std::string dims_name(const ::testing::TestParamInfo<Dims>& info) {
  return std::to_string(info.param.m) + "x" + std::to_string(info.param.k) + "x" + std::to_string(info.param.n);
}

// Shapes on both sides of the 6-row, 16-column and 8-column block edges.
const Dims kEdgeShapes[] = {{1, 3, 1},  {5, 4, 7},   {6, 1, 16},  {6, 5, 15}, {7, 9, 17},
                            {11, 2, 9}, {12, 7, 32}, {13, 3, 24}, {18, 6, 47}, {64, 64, 64}};

class SmallKernelShapes : public ::testing::TestWithParam<Dims> {};

TEST_P(SmallKernelShapes, IntegerProductsAreExactAndOverwriteTheOutput) {
  if (!has_kernel()) GTEST_SKIP() << "no AVX2+FMA";
  const auto [m, k, n] = GetParam();
  const auto a = testing::small_integers(m * k, 1);
  const auto b = testing::small_integers(k * n, 2);
  auto c = testing::nan_filled(m * n);
  small_matmul_f32_avx2(a.data(), b.data(), c.data(), m, k, n);
  EXPECT_EQ(c, testing::reference_product(a, b, m, k, n));
}

// Row [-(1 + 2^-11), 1 + 2^-12] times column [1, 1 + 2^-12]: a fused step
// keeps the second product's low bit (2^-24); a rounded product loses it (0).
TEST_P(SmallKernelShapes, FusedStepsExactlyInsideTheVectorBlocks) {
  if (!has_kernel()) GTEST_SKIP() << "no AVX2+FMA";
  const auto [m, k_unused, n] = GetParam();
  (void)k_unused;
  const float lo = 1.0f + std::ldexp(1.0f, -12);
  std::vector<float> a(m * 2), b(2 * n);
  for (std::uint64_t r = 0; r < m; ++r) a[r * 2] = -(1.0f + std::ldexp(1.0f, -11)), a[r * 2 + 1] = lo;
  for (std::uint64_t c = 0; c < n; ++c) b[c] = 1.0f, b[n + c] = lo;
  auto c = testing::nan_filled(m * n);
  small_matmul_f32_avx2(a.data(), b.data(), c.data(), m, 2, n);
  const std::uint64_t block_rows = m / 6 * 6;
  for (std::uint64_t r = 0; r < m; ++r)
    for (std::uint64_t col = 0; col < n; ++col) {
      const bool fused = r < block_rows ? col < n / 16 * 16 : col < n / 8 * 8;
      EXPECT_EQ(c[r * n + col], fused ? std::ldexp(1.0f, -24) : 0.0f) << "row " << r << " column " << col;
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, SmallKernelShapes, ::testing::ValuesIn(kEdgeShapes), dims_name);

TEST(SmallKernel, EmptyInnerDimensionWritesZeros) {
  if (!has_kernel()) GTEST_SKIP() << "no AVX2+FMA";
  for (const Dims d : {Dims{3, 0, 3}, Dims{7, 0, 17}}) {
    auto c = testing::nan_filled(d.m * d.n);
    const float unused = 1.0f;
    small_matmul_f32_avx2(&unused, &unused, c.data(), d.m, 0, d.n);
    EXPECT_EQ(c, std::vector<float>(d.m * d.n, 0.0f)) << d.m << "x" << d.n;
  }
}

TEST(SmallKernel, EmptyOutputIsNotTouched) {
  if (!has_kernel()) GTEST_SKIP() << "no AVX2+FMA";
  float guard = 5.0f;
  const float one = 1.0f;
  small_matmul_f32_avx2(&one, &one, &guard, 0, 1, 1);
  small_matmul_f32_avx2(&one, &one, &guard, 1, 1, 0);
  EXPECT_EQ(guard, 5.0f);
}

}  // namespace
}  // namespace tarnix
