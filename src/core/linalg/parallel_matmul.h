// The matrix product without the BLAS library: bands of rows of C computed at
// the same time on the dedicated matrix-product pool, each band by the serial
// product.
#pragma once

#include <cstdint>

#include "core/base/result.h"

namespace tarnix {

// C = A x B for row-major A (m x k), B (k x n), C (m x n); C is overwritten.
// Split only when m >= 32, threads >= 2 and m*k*n > 262,144: then into bands of
// max(ceil(m / threads), 32) rows, at most `threads` of them, on the pool
// (whose size the first split product fixes). Otherwise one serial product on
// the calling thread. The operands may lie at any byte address: those that are
// not float-aligned are computed through an aligned copy, with the same result.
// MemoryError when that copy or the serial product's working memory cannot be
// allocated.
Result<void> parallel_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                                 std::uint64_t n, std::uint64_t threads);

// The height of the bands a split product of m rows over `threads` threads uses.
std::uint64_t band_height(std::uint64_t m, std::uint64_t threads);

// Whether a product of these dimensions and thread count is split into bands.
bool splits_into_bands(std::uint64_t m, std::uint64_t k, std::uint64_t n, std::uint64_t threads);

}  // namespace tarnix
