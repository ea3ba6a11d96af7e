// Seeded random arrays. The flat buffer is cut into chunks by the pool's thread
// count T; chunk c is filled in index order by its own generator seeded with
// seed + c. Same shape, seed, algorithm and T always give the same bits.
#pragma once

#include <cstdint>

#include "core/array/core_array.h"
#include "core/array/dtype.h"
#include "core/array/shape.h"
#include "core/base/result.h"

namespace tarnix {

// How n elements are cut for T threads: chunks of `length` = ceil(n / T)
// elements, `count` = ceil(n / length) of them, the last possibly shorter.
struct ChunkPlan {
  std::uint64_t length;
  std::uint64_t count;
};
ChunkPlan plan_chunks(std::uint64_t n, std::uint64_t threads);

// Float32 values uniform on [0, 1), multiples of 2^-24.
Result<CoreArray> random_uniform_f32(Shape shape, std::uint64_t seed, RngAlgorithm algo);

// Float32 standard normal values.
Result<CoreArray> random_normal_f32(Shape shape, std::uint64_t seed, RngAlgorithm algo);

}  // namespace tarnix
