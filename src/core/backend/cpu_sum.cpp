#include "core/backend/cpu_sum.h"

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "core/runtime/pool.h"

namespace tarnix {
namespace {

// Caller memory may sit at any address: read it bytewise (one plain load).
float load(const float* values, std::uint64_t i) {
  float v;
  std::memcpy(&v, reinterpret_cast<const unsigned char*>(values) + 4 * i, sizeof v);
  return v;
}

// One chunk, by the rule the call chose for its length: Kahan over a copy in
// the arena when it grants the room, Kahan where the values lie when it does
// not, or plain.
float chunk_sum(const float* values, std::uint64_t count, bool compensated, ScratchArenaLease& lease) {
  if (!compensated) return serial_sum_f32(values, count);
  const float* source = values;
  const auto bytes = static_cast<std::size_t>(4 * count);
  std::span<std::byte> region = scratch_arena_alloc(lease, bytes);
  if (!region.empty()) {
    std::memcpy(region.data(), values, bytes);
    source = reinterpret_cast<const float*>(region.data());
  }
  const float kahan = kahan_sum_f32(source, count);
  if (!std::isnan(kahan)) return kahan;
  const float plain = serial_sum_f32(values, count);
  return std::isnan(plain) ? kahan : plain;
}

}  // namespace

float serial_sum_f32(const float* values, std::uint64_t count) {
  float sum = 0.0f;
  for (std::uint64_t i = 0; i < count; ++i) sum += load(values, i);
  return sum;
}

float kahan_sum_f32(const float* values, std::uint64_t count) {
  float sum = 0.0f;
  float compensation = 0.0f;
  for (std::uint64_t i = 0; i < count; ++i) {
    const float y = load(values, i) - compensation;
    const float t = sum + y;
    compensation = (t - sum) - y;
    sum = t;
  }
  return sum;
}

float sum_f32_parallel_chunks(const float* values, std::uint64_t count, std::uint64_t chunk_length,
                              ScratchArenaLease* callers_lease) {
  if (chunk_length == 0) chunk_length = 1;
  // One arena size decides every chunk's rule: the calling thread's, which
  // holds the call. It was read when that arena was made and counts whether or
  // not the heap supplied the buffer, so neither a worker refused its buffer
  // nor one that read TARNIX_ARENA_SIZE after it changed alters the bits.
  const std::uint64_t arena_size = scratch_arena_view().size;
  const std::uint64_t chunks = count / chunk_length + (count % chunk_length != 0);
  std::vector<float> sums(chunks);
  const std::thread::id caller = std::this_thread::get_id();
  pool::parallel_for(chunks, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t c = first; c < last; ++c) {
      const std::uint64_t begin = c * chunk_length;
      const std::uint64_t length = std::min(chunk_length, count - begin);
      const float* chunk = reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(values) + 4 * begin);
      const bool compensated = length <= arena_size / 4;
      if (callers_lease && callers_lease->held() && std::this_thread::get_id() == caller) {
        sums[c] = chunk_sum(chunk, length, compensated, *callers_lease);
        callers_lease->arena()->offset = 0;  // the caller places nothing of its own there
      } else {
        ScratchArenaLease lease = scratch_arena_acquire();
        sums[c] = chunk_sum(chunk, length, compensated, lease);
      }
    }
  });
  float total = -0.0f;
  for (float s : sums) total += s;
  return total;
}

}  // namespace tarnix
