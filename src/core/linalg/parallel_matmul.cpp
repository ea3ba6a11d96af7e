#include "core/linalg/parallel_matmul.h"

#include <algorithm>
#include <atomic>

#include "core/base/saturate.h"
#include "core/linalg/matmul_pool.h"
#include "core/linalg/serial_matmul.h"

namespace tarnix {
namespace {

constexpr std::uint64_t kMinBandRows = 32;
constexpr std::uint64_t kSerialWork = 262'144;  // 64 x 64 x 64 multiply-adds

}  // namespace

std::uint64_t band_height(std::uint64_t m, std::uint64_t threads) {
  const std::uint64_t t = std::max<std::uint64_t>(threads, 1);
  return std::max(m / t + (m % t != 0), kMinBandRows);
}

bool splits_into_bands(std::uint64_t m, std::uint64_t k, std::uint64_t n, std::uint64_t threads) {
  return m >= kMinBandRows && threads >= 2 && mul_u64_saturating(mul_u64_saturating(m, k), n) > kSerialWork;
}

Result<void> parallel_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                                 std::uint64_t n, std::uint64_t threads) {
  if (!splits_into_bands(m, k, n, threads)) {
    if (!serial_matmul_f32(a, b, c, m, k, n)) return memory_error();
    return {};
  }
  const std::uint64_t h = band_height(m, threads);
  const std::uint64_t bands = m / h + (m % h != 0);
  std::atomic<bool> out_of_memory{false};
  matmul_pool::run(threads, bands, [&](std::size_t band) {
    const std::uint64_t first = band * h;
    const std::uint64_t rows = std::min(h, m - first);
    if (!serial_matmul_f32(a + first * k, b, c + first * n, rows, k, n)) out_of_memory.store(true);
  });
  if (out_of_memory.load()) return memory_error();
  return {};
}

}  // namespace tarnix
