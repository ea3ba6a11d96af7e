/*
 * Tests strided_walk_f32, which calls a visitor with each float of a view given as an origin
 * address, a shape and byte strides, and the helpers shape_product and shape_has_elements. The
 * walk must visit elements in row-major order, and a byte offset b from the origin reads the float
 * at b / 4 truncated toward zero.
 */
#include "core/kernels/buffer/strided_walk.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tarnix {
namespace {

struct WalkCase {
  const char* name;
  std::vector<std::int64_t> shape;
  std::vector<std::int64_t> strides;
  std::vector<float> visits;  // values read; the value at byte offset 4*j from the origin is j
};

// Shown in the test's name.
void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class StridedWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(StridedWalk, VisitsRowMajorAtTruncatedByteOffsets) {
  // values[i] = i - 32, the origin in the middle, so negative offsets read back
  // their own position.
  std::vector<float> values(64);
  for (int i = 0; i < 64; ++i) values[i] = static_cast<float>(i - 32);
  // The origin is the address of values[32] as an integer, so offsets from -128 to 124 bytes stay
  // inside the vector.
  const auto origin = reinterpret_cast<std::uint64_t>(values.data() + 32);
  std::vector<float> seen;
  strided_walk_f32(origin, GetParam().shape, GetParam().strides, [&](float v) { seen.push_back(v); });
  EXPECT_EQ(seen, GetParam().visits);
}

// Worked offsets: stride 6 visits bytes 0, 6, 12, read as floats 0, 1, 3; stride -6 gives 0, -1,
// -3; with strides {-24, -8} row 1 starts at byte -24, float -6; with {16, 4, 8} element (i, j, k)
// is float 4i + j + 2k; a missing stride counts as 0 and extra strides go unused.
INSTANTIATE_TEST_SUITE_P(
    Views, StridedWalk,
    testing::Values(WalkCase{"Contiguous", {2, 3}, {12, 4}, {0, 1, 2, 3, 4, 5}},
                    WalkCase{"Transposed", {2, 3}, {4, 8}, {0, 2, 4, 1, 3, 5}},
                    WalkCase{"NoStrides", {2, 3}, {}, {0, 0, 0, 0, 0, 0}},
                    WalkCase{"FewerStridesThanAxes", {2, 2}, {8}, {0, 0, 2, 2}},
                    WalkCase{"ExtraStridesIgnored", {3}, {4, 400}, {0, 1, 2}},
                    WalkCase{"OddStrideTruncates", {3}, {6}, {0, 1, 3}},
                    WalkCase{"NegativeStride", {3}, {-4}, {0, -1, -2}},
                    WalkCase{"NegativeOddStrideTruncatesTowardZero", {3}, {-6}, {0, -1, -3}},
                    WalkCase{"ReversedRowsEveryOtherColumn", {2, 3}, {-24, -8}, {0, -2, -4, -6, -8, -10}},
                    WalkCase{"ZeroStrideBroadcast", {2, 2}, {0, 4}, {0, 1, 0, 1}},
                    WalkCase{"ThreeAxes", {2, 2, 2}, {16, 4, 8}, {0, 2, 1, 3, 4, 6, 5, 7}}));

struct ShapeCase {
  const char* name;
  std::vector<std::int64_t> shape;
  std::int64_t product;
  bool has_elements;
};

// Shown in the test's name.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class ShapeFacts : public testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeFacts, ProductWrapsAndElementsNeedEveryEntryPositive) {
  EXPECT_EQ(shape_product(GetParam().shape), GetParam().product);
  EXPECT_EQ(shape_has_elements(GetParam().shape), GetParam().has_elements);
}

// An empty shape has product 1 but no elements; products wrap in 64 bits, so 2^32 · 2^32 = 2^64
// becomes 0 and INT64_MAX · 2 becomes -2, while has_elements still holds because every entry is
// positive.
INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeFacts,
    testing::Values(ShapeCase{"Empty", {}, 1, false}, ShapeCase{"Plain", {2, 3}, 6, true},
                    ShapeCase{"ZeroEntry", {2, 0, 3}, 0, false}, ShapeCase{"NegativeEntry", {2, -3}, -6, false},
                    ShapeCase{"TwoNegatives", {-2, -3}, 6, false},
                    ShapeCase{"WrapsToZero", {std::int64_t{1} << 32, std::int64_t{1} << 32}, 0, true},
                    ShapeCase{"WrapsNegative", {std::numeric_limits<std::int64_t>::max(), 2}, -2, true}));

}  // namespace
}  // namespace tarnix
