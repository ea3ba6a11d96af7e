/*
 * Computes Float32 matrix products for whole arrays and for raw buffers. matmul_method checks the
 * dtype, then the rank, then the inner dimensions, allocates a zeroed [m, n] result and passes the
 * three raw buffers to backend_matmul_f32. That function sizes the work and runs the product on
 * whichever backend select_compute_backend picks, and any backend error is passed back to the
 * caller unchanged.
 */
#include "core/linalg/matmul.h"

#include <string>

#include "core/backend/backend_policy.h"

namespace tarnix {

Result<void> backend_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                                std::uint64_t n) {
  // The estimate wraps like the unsigned arithmetic it is made of.
  const WorkEstimate work{2 * m * k * n, 4 * (k * (m + n) + m * n)};
  return select_compute_backend(work).matmul_f32(a, b, c, m, k, n);
}

Result<CoreArray> matmul_method(const CoreArray& self, const CoreArray& other) {
  if (self.dtype() != DType::Float32 || other.dtype() != DType::Float32) {
    return type_error("matmul() currently only supports Float32");
  }
  if (self.ndim() != 2 || other.ndim() != 2) return value_error("matmul() currently only supports 2D arrays");
  const std::uint64_t m = self.shape()[0], k = self.shape()[1];
  const std::uint64_t k2 = other.shape()[0], n = other.shape()[1];
  if (k != k2) {
    return value_error("matmul() shape mismatch: inner dimensions " + std::to_string(k) + " and " +
                       std::to_string(k2) + " must match");
  }
  TARNIX_TRY(result, core_array_zeros({m, n}, DType::Float32));
  auto data = [](const CoreArray& x) { return reinterpret_cast<const float*>(x.bytes()); };
  auto done = backend_matmul_f32(data(self), data(other), reinterpret_cast<float*>(result.bytes()), m, k, n);
  // On failure the zeroed result is dropped, so the caller never sees a partly written array.
  if (!done.ok()) return done.take_error();
  return result;
}

}  // namespace tarnix
