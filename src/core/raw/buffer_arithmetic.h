// Element-wise arithmetic into a caller buffer: out[i] = a[i] op b[i] in single
// precision. Addresses need no alignment; the buffers may overlap, the result
// being that of reading and writing one element after another. Division by
// zero gives an infinity or NaN, never an error.
#pragma once

#include <cstdint>

#include "core/base/result.h"

namespace tarnix::raw {

// On the backend that select_compute_backend picks for `count` operations.
Result<void> array_add_f32(std::uint64_t a_ptr, std::uint64_t b_ptr, std::uint64_t out_ptr, std::uint64_t count);

// On the CPU backend.
Result<void> array_sub_f32(std::uint64_t a_ptr, std::uint64_t b_ptr, std::uint64_t out_ptr, std::uint64_t count);
Result<void> array_mul_f32(std::uint64_t a_ptr, std::uint64_t b_ptr, std::uint64_t out_ptr, std::uint64_t count);
Result<void> array_div_f32(std::uint64_t a_ptr, std::uint64_t b_ptr, std::uint64_t out_ptr, std::uint64_t count);

}  // namespace tarnix::raw
