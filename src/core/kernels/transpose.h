// The 2-D transpose of a row-major Float32 matrix: cache-blocked 4 x 4 SSE
// blocks, with streaming stores for outputs too large to stay in cache.
#pragma once

#include <cstdint>

namespace tarnix {

// Writes the [cols, rows] transpose of the rows x cols matrix `in` to `out`.
void transpose_f32(const float* in, float* out, std::uint64_t rows, std::uint64_t cols);

}  // namespace tarnix
