/*
 * Fills new Float32 arrays with seeded uniform or standard normal draws. random_array picks a
 * chunk filler for the algorithm and distribution, allocates the array unset, cuts it with
 * plan_chunks, and has fill_chunks run the filler over each chunk through the pool. Each chunk
 * gets its own generator, seeded with seed plus the chunk index. The chunks do not overlap, so the
 * threads share only the output buffer, each writing its own ranges.
 */
#include "core/ops/random.h"

#include <algorithm>
#include <cstdint>
#include <span>


#include "core/kernels/random/rng_generators.h"
#include "core/kernels/random/rng_samplers.h"
#include "core/runtime/pool.h"

namespace tarnix {
namespace {

enum class Distribution { Uniform, Normal };

template <typename Generator, Distribution D>
void fill_chunk(float* out, std::uint64_t length, std::uint64_t seed) {
  Generator g = Generator::from_seed(seed);
  if constexpr (D == Distribution::Uniform) {
    rng::fill_uniform_f32(g, out, length);
  } else {
    for (std::uint64_t i = 0; i < length; ++i) out[i] = rng::normal_f32(g);
  }
}

using ChunkFiller = void (*)(float*, std::uint64_t, std::uint64_t);

template <Distribution D>
ChunkFiller chunk_filler(RngAlgorithm algo) {
  switch (algo) {
    case RngAlgorithm::PCG64: return &fill_chunk<rng::Pcg64, D>;
    case RngAlgorithm::Xoshiro256PP: return &fill_chunk<rng::Xoshiro256PlusPlus, D>;
  }
  // Reached only for a code outside the two enumerators; random_array turns the null into a value
  // error before anything is allocated.
  return nullptr;
}

// Each chunk is written whole by one thread; which thread does not matter.
void fill_chunks(std::span<float> out, std::uint64_t seed, ChunkPlan plan, ChunkFiller fill) {
  const std::uint64_t n = out.size();
  pool::parallel_for(plan.count, 1, [&](std::size_t begin, std::size_t end) {
    for (std::uint64_t c = begin; c < end; ++c) {
      const std::uint64_t first = c * plan.length;
      // Only the last chunk can be short: with length 3 and n = 10, chunk 3 starts at 9 and gets
      // min(3, 1) = 1 element.
      const std::uint64_t length = std::min(plan.length, n - first);
      fill(out.data() + first, length, seed + c);  // the seed wraps modulo 2^64
    }
  });
}

template <Distribution D>
Result<CoreArray> random_array(Shape shape, std::uint64_t seed, RngAlgorithm algo) {
  const ChunkFiller fill = chunk_filler<D>(algo);
  if (!fill) return value_error("Unknown RngAlgorithm code " + std::to_string(static_cast<int>(algo)));
  // Every element is drawn, each chunk written whole.
  TARNIX_TRY(array, core_array_allocate(std::move(shape), DType::Float32, Fill::Unset));
  const std::uint64_t n = array.element_count();
  if (n == 0) return array;  // nothing to draw: the pool is left alone
  fill_chunks(array.f32(), seed, plan_chunks(n, pool::thread_count()), fill);
  return array;
}

}  // namespace

ChunkPlan plan_chunks(std::uint64_t n, std::uint64_t threads) {
  const auto ceil_div = [](std::uint64_t a, std::uint64_t b) { return a / b + (a % b != 0); };
  // A thread count of 0 counts as 1, and the outer max keeps length at least 1, so n = 0 gives
  // count 0 and no division by zero. For n = 10 and 4 threads: length = ceil(10/4) = 3, count =
  // ceil(10/3) = 4.
  const std::uint64_t length = std::max<std::uint64_t>(ceil_div(n, std::max<std::uint64_t>(threads, 1)), 1);
  return {length, ceil_div(n, length)};
}

Result<CoreArray> random_uniform_f32(Shape shape, std::uint64_t seed, RngAlgorithm algo) {
  return random_array<Distribution::Uniform>(std::move(shape), seed, algo);
}

Result<CoreArray> random_normal_f32(Shape shape, std::uint64_t seed, RngAlgorithm algo) {
  return random_array<Distribution::Normal>(std::move(shape), seed, algo);
}

}  // namespace tarnix
