// Eigen's blocked GEMM, compiled for AVX-512 (16-lane packets).
#define TARNIX_EIGEN_NAMESPACE tarnix_eigen_avx512

#include "core/linalg/eigen_gemm.h"
#include "core/linalg/serial_matmul.h"

namespace tarnix {

bool eigen_matmul_f32_avx512(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                             std::uint64_t n) noexcept {
  return eigen_gemm(a, b, c, m, k, n);
}

}  // namespace tarnix
