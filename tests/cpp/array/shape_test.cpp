/*
 * Checks shape arithmetic and allocation: element_count_for must refuse element counts or byte
 * lengths past the limit yet accept zero-sized and scalar shapes, zeros must come back 64-byte
 * aligned and zero-filled, and a clone must own a separate buffer with the same shape and
 * row-major byte strides.
 */
#include <gtest/gtest.h>

#include "core/array/core_array.h"

namespace tarnix {
namespace {

TEST(Shape, ElementCountRefusesOverflowAndHugeByteLengths) {
  const std::uint64_t big = std::uint64_t{1} << 40;
  EXPECT_FALSE(element_count_for({big, big}, 4).ok());
  // 2^40 times 2^40 is 2^80, which overflows 64 bits before any byte limit applies; the message
  // prints each dimension in decimal.
  EXPECT_EQ(element_count_for({big, big}, 4).error().message, "Shape [1099511627776, 1099511627776] is too large");
  // 2^61 four-byte elements is exactly 2^63 bytes: one past the limit.
  EXPECT_FALSE(element_count_for({std::uint64_t{1} << 61}, 4).ok());
  EXPECT_TRUE(element_count_for({(kMaxByteLength) / 4}, 4).ok());
  // A zero anywhere makes the true product 0, which fits.
  EXPECT_EQ(*element_count_for({big, 0, big, big}, 8), 0u);
  EXPECT_EQ(*element_count_for({}, 4), 1u);
}

TEST(CoreArray, ZerosAreAlignedAndZeroFilled) {
  for (std::uint64_t n : {1u, 3u, 17u, 4096u, 1000000u}) {
    auto a = core_array_zeros({n}, DType::Float64);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->data_address() % 64, 0u);
    EXPECT_EQ(a->nbytes(), n * 8);
    for (double v : a->values<double>()) ASSERT_EQ(v, 0.0);
  }
  auto empty = core_array_zeros({3, 0});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->data_address(), 0u);
  // With a zero-sized dimension no buffer is held (address 0), yet strides stay row-major for the
  // four-byte default element: 0 * 4 for the first dimension, 4 for the last.
  EXPECT_EQ(empty->strides(), (std::vector<std::uint64_t>{0, 4}));
}

TEST(CoreArray, CloneOwnsItsOwnCopy) {
  const float data[] = {1, 2, 3, 4, 5, 6};
  auto a = core_array_from_f32(data, {2, 3});
  ASSERT_TRUE(a.ok());
  auto b = core_array_clone(*a);
  ASSERT_TRUE(b.ok());
  EXPECT_NE(a->data_address(), b->data_address());
  EXPECT_EQ(b->shape(), a->shape());
  EXPECT_EQ(b->strides(), (std::vector<std::uint64_t>{12, 4}));
  EXPECT_EQ(std::vector<float>(b->f32().begin(), b->f32().end()), std::vector<float>(data, data + 6));
}

}  // namespace
}  // namespace tarnix
