// Single-precision sums over caller memory (any alignment).
#pragma once

#include <cstdint>

#include "core/runtime/arena.h"

namespace tarnix {

// From this many values on, the CPU backend's sum works in parallel chunks.
inline constexpr std::uint64_t kParallelSumThreshold = 1'000'000;

// The plain sum: one accumulator from +0.0, values added in index order.
float serial_sum_f32(const float* values, std::uint64_t count);

// Kahan compensated sum in index order from sum +0.0 and compensation +0.0.
float kahan_sum_f32(const float* values, std::uint64_t count);

// The values cut into consecutive chunks of `chunk_length` (>= 1; the last may
// be shorter), summed on the work pool. A chunk whose bytes fit the calling
// thread's arena size is Kahan-summed: over a copy in the arena of the thread
// that sums it where that arena grants the room, else where it lies (the same
// values in the same order, so the same bits). A longer chunk is summed
// plainly. So the rule of each chunk follows from its length and the one size
// of the call, never from which thread runs it or whether that thread got a
// buffer. A chunk whose Kahan sum is
// NaN while its plain sum is not (an infinity among finite values) takes the
// plain sum. The chunk sums are then added in chunk order from -0.0 on the
// calling thread, so the result does not depend on scheduling.
//
// `callers_lease` is the calling thread's arena, held by the caller for the
// whole sum: a chunk that runs on the calling thread uses it instead of taking
// the arena a second time.
float sum_f32_parallel_chunks(const float* values, std::uint64_t count, std::uint64_t chunk_length,
                              ScratchArenaLease* callers_lease = nullptr);

}  // namespace tarnix
