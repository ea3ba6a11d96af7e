#include "core/linalg/parallel_matmul.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "core/base/saturate.h"
#include "core/linalg/matmul_pool.h"
#include "core/linalg/serial_matmul.h"

namespace tarnix {
namespace {

constexpr std::uint64_t kMinBandRows = 32;
constexpr std::uint64_t kSerialWork = 262'144;  // 64 x 64 x 64 multiply-adds

bool float_aligned(const float* p) { return reinterpret_cast<std::uintptr_t>(p) % alignof(float) == 0; }

Result<void> product_of_aligned(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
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

// Aligned room for `count` floats in place of caller memory at `p` that is not
// float-aligned; null (and nothing allocated) when `p` is aligned. `failed` is
// set when the room could not be allocated.
std::unique_ptr<float[]> room_if_misaligned(const float* p, std::uint64_t count, bool& failed) {
  if (float_aligned(p)) return nullptr;
  std::unique_ptr<float[]> room(new (std::nothrow) float[std::max<std::uint64_t>(count, 1)]);
  if (!room) failed = true;
  return room;
}

}  // namespace

std::uint64_t band_height(std::uint64_t m, std::uint64_t threads) {
  const std::uint64_t t = std::max<std::uint64_t>(threads, 1);
  return std::max(m / t + (m % t != 0), kMinBandRows);
}

bool splits_into_bands(std::uint64_t m, std::uint64_t k, std::uint64_t n, std::uint64_t threads) {
  return m >= kMinBandRows && threads >= 2 && mul_u64_saturating(mul_u64_saturating(m, k), n) > kSerialWork;
}

// Caller memory may lie at any byte address; the serial product reads and
// writes whole floats. An operand that is not float-aligned is copied byte for
// byte to aligned room (C back again afterwards), so the values are the same
// bits either way.
Result<void> parallel_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                                 std::uint64_t n, std::uint64_t threads) {
  if (float_aligned(a) && float_aligned(b) && float_aligned(c)) return product_of_aligned(a, b, c, m, k, n, threads);
  bool failed = false;
  const auto a_room = room_if_misaligned(a, m * k, failed);
  const auto b_room = room_if_misaligned(b, k * n, failed);
  const auto c_room = room_if_misaligned(c, m * n, failed);
  if (failed) return memory_error();
  if (a_room) std::memcpy(a_room.get(), a, m * k * sizeof(float));
  if (b_room) std::memcpy(b_room.get(), b, k * n * sizeof(float));
  Result<void> done = product_of_aligned(a_room ? a_room.get() : a, b_room ? b_room.get() : b,
                                        c_room ? c_room.get() : c, m, k, n, threads);
  if (!done.ok()) return done;
  if (c_room) std::memcpy(c, c_room.get(), m * n * sizeof(float));
  return {};
}

}  // namespace tarnix
