// The 32-bit integer sum, wrapping on overflow.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/kernels/buffer/unaligned.h"

namespace tarnix {

// Wrapping sum of n values in index order.
std::int32_t sum_i32_wrapping(const unaligned_i32* values, std::size_t n);

// The values cut into consecutive chunks of `chunk_length` (>= 1; the last may
// be shorter), summed on the work pool; equal to the wrapping sum of all values.
std::int32_t sum_i32_parallel_chunks(const unaligned_i32* values, std::size_t n, std::size_t chunk_length);

}  // namespace tarnix
