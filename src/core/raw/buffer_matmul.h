// The matrix product of caller buffers.
#pragma once

#include <cstdint>

#include "core/base/result.h"

namespace tarnix::raw {

// C = A x B for row-major A (m x k), B (k x n), C (m x n), on the backend
// select_compute_backend picks; any of m, k, n may be 0.
Result<void> array_matmul_2d_f32(std::uint64_t a_ptr, std::uint64_t b_ptr, std::uint64_t out_ptr, std::uint64_t m,
                                 std::uint64_t k, std::uint64_t n);

}  // namespace tarnix::raw
