// The CPU backend's matrix product. Stand-in until the dispatch among the
// small kernel, CBLAS and the parallel path lands: a plain triple loop.
#pragma once

#include <cstdint>

#include "core/base/result.h"

namespace tarnix {

// C = A x B for row-major A (m x k), B (k x n), C (m x n); C is overwritten.
// A zero address gives InvalidInput "Null pointer" and writes nothing.
Result<void> matmul_dispatch(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                             std::uint64_t n);

}  // namespace tarnix
