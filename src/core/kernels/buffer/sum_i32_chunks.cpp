/*
 * Sums 32-bit integers with wrapping, either serially in index order or cut into chunks spread
 * over the work pool, where each piece adds its wrapped partial sum into one atomic total.
 */
#include "core/kernels/buffer/sum_i32_chunks.h"

#include <algorithm>
#include <atomic>

#include "core/runtime/pool.h"

namespace tarnix {

std::int32_t sum_i32_wrapping(const unaligned_i32* values, std::size_t n) {
  std::uint32_t sum = 0;
  // Adding as unsigned makes overflow wrap with defined behaviour, so INT32_MAX plus 1 comes back
  // as INT32_MIN.
  for (std::size_t i = 0; i < n; ++i) sum += static_cast<std::uint32_t>(values[i]);
  return static_cast<std::int32_t>(sum);
}

std::int32_t sum_i32_parallel_chunks(const unaligned_i32* values, std::size_t n, std::size_t chunk_length) {
  // A chunk length of 0 becomes 1, which keeps the divisions below from dividing by zero.
  chunk_length = std::max<std::size_t>(chunk_length, 1);
  // Rounds up: n = 10 with chunk_length 4 gives 3 chunks, the last covering indices 8 and 9.
  const std::size_t chunks = n / chunk_length + (n % chunk_length != 0);
  // A wrapping sum does not depend on the grouping, so pieces add into one total.
  std::atomic<std::uint32_t> total{0};
  pool::parallel_for(chunks, 1, [&](std::size_t first, std::size_t last) {
    const std::size_t begin = first * chunk_length;
    // The last chunk is clipped to n.
    const std::size_t end = std::min(n, last * chunk_length);
    total.fetch_add(static_cast<std::uint32_t>(sum_i32_wrapping(values + begin, end - begin)),
                    std::memory_order_relaxed);
  });
  return static_cast<std::int32_t>(total.load(std::memory_order_relaxed));
}

}  // namespace tarnix
