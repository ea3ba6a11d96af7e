#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "core/array/indexing.h"
#include "core/kernels/transpose.h"
#include "core/ops/shape_changes.h"
#include "core/base/saturate.h"

namespace tarnix {
namespace {

TEST(Convert, FloatToIndexTruncatesAndSaturates) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const struct {
    float in;
    std::uint64_t out;
  } cases[] = {
      {2.9f, 2},
      {0.999f, 0},
      {-0.5f, 0},
      {-1.0f, 0},
      {-0.0f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {-inf, 0},
      {16777217.0f, 16777216},
      {9223372036854775808.0f, 9223372036854775808u},  // 2^63
      {18446742974197923840.0f, 18446742974197923840u},  // largest float below 2^64
      {18446744073709551616.0f, top},                    // 2^64
      {1e30f, top},
      {inf, top},
  };
  for (const auto& c : cases) EXPECT_EQ(f32_to_u64_saturating(c.in), c.out) << c.in;
}

void expect_transposed(std::uint64_t rows, std::uint64_t cols) {
  std::vector<float> in(rows * cols);
  std::iota(in.begin(), in.end(), 0.0f);
  std::vector<float> out(rows * cols, -1.0f);
  transpose_f32(in.data(), out.data(), rows, cols);
  for (std::uint64_t i = 0; i < rows; ++i) {
    for (std::uint64_t j = 0; j < cols; ++j) {
      ASSERT_EQ(out[j * rows + i], in[i * cols + j]) << rows << "x" << cols << " at " << i << "," << j;
    }
  }
}

TEST(Transpose, MatchesElementByElementForAllEdgeShapes) {
  // Sizes around the 4 x 4 kernels and the tiles, including thin matrices.
  for (std::uint64_t rows : {1u, 3u, 4u, 5u, 15u, 16u, 17u, 33u, 70u}) {
    for (std::uint64_t cols : {1u, 2u, 4u, 7u, 16u, 19u, 32u, 65u}) expect_transposed(rows, cols);
  }
}

TEST(Transpose, LargeMatricesOnBothPaths) {
  // Past the streaming threshold: rows a multiple of 4 (streamed stores), and
  // not (ordinary tiles); odd column counts leave a column tail.
  expect_transposed(2052, 1027);
  expect_transposed(2050, 1100);
}

}  // namespace
}  // namespace tarnix
