// The two entries of every single-precision matrix product: the compute-backend
// choice for caller buffers, and CoreArray.matmul.
#pragma once

#include <cstdint>

#include "core/array/core_array.h"
#include "core/base/result.h"

namespace tarnix {

// C = A x B on the backend select_compute_backend picks for 2*m*k*n operations.
Result<void> backend_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                                std::uint64_t n);

// self [m, k] x other [k, n] as a new Float32 [m, n] array. TypeError "matmul()
// currently only supports Float32", then ValueError "matmul() currently only
// supports 2D arrays", then ValueError "matmul() shape mismatch: inner
// dimensions {k} and {k2} must match"; an operand without elements has no
// buffer and gives the backend's InvalidInput "Null pointer".
Result<CoreArray> matmul_method(const CoreArray& self, const CoreArray& other);

}  // namespace tarnix
