/*
 * Tests sum_i32_wrapping, which adds int32 values with two's-complement wraparound, and
 * sum_i32_parallel_chunks, which must give the same total for an unaligned input split into chunks
 * of any length.
 */
#include "core/kernels/buffer/sum_i32_chunks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace tarnix {
namespace {

TEST(SumI32, WrapsOnOverflow) {
  const std::vector<std::int32_t> v{std::numeric_limits<std::int32_t>::max(), 1};
  // INT32_MAX + 1 wraps to INT32_MIN, and INT32_MIN - 1 wraps to INT32_MAX.
  EXPECT_EQ(sum_i32_wrapping(v.data(), v.size()), std::numeric_limits<std::int32_t>::min());
  const std::vector<std::int32_t> w{std::numeric_limits<std::int32_t>::min(), -1};
  EXPECT_EQ(sum_i32_wrapping(w.data(), w.size()), std::numeric_limits<std::int32_t>::max());
}

class SumI32Chunks : public testing::TestWithParam<std::size_t> {};

TEST_P(SumI32Chunks, EqualsTheWrappingSumForAnyChunkLength) {
  std::mt19937 rng(7);
  std::vector<std::int32_t> v(100003);
  for (auto& x : v) x = static_cast<std::int32_t>(rng());
  // Unaligned too: the values start one byte into the storage.
  std::vector<unsigned char> storage(v.size() * 4 + 1);
  std::memcpy(storage.data() + 1, v.data(), v.size() * 4);
  // Reading through unaligned_i32 from one byte into storage gives the chunked sum a misaligned
  // start.
  const auto* values = reinterpret_cast<const unaligned_i32*>(storage.data() + 1);
  EXPECT_EQ(sum_i32_parallel_chunks(values, v.size(), GetParam()), sum_i32_wrapping(v.data(), v.size()));
}

// Chunk lengths include 0, 1, lengths that do not divide 100,003, exactly 100,003, and one longer
// than the whole input.
INSTANTIATE_TEST_SUITE_P(ChunkLengths, SumI32Chunks, testing::Values(0, 1, 7, 4096, 12501, 100003, 1000000));

}  // namespace
}  // namespace tarnix
