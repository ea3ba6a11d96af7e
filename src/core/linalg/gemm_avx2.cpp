// Eigen's blocked GEMM, compiled for AVX2 and FMA. Eigen is included here and
// nowhere else, so every Eigen template is instantiated only in this file.
#define EIGEN_DONT_PARALLELIZE
#define EIGEN_NO_DEBUG

#include <Eigen/Core>

#include <new>

#include "core/linalg/serial_matmul.h"

namespace tarnix {

bool eigen_matmul_f32_avx2(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                           std::uint64_t n) noexcept {
  using Matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const auto rows = static_cast<Eigen::Index>(m);
  const auto inner = static_cast<Eigen::Index>(k);
  const auto cols = static_cast<Eigen::Index>(n);
  try {
    Eigen::Map<const Matrix> lhs(a, rows, inner);
    Eigen::Map<const Matrix> rhs(b, inner, cols);
    Eigen::Map<Matrix> out(c, rows, cols);
    out.noalias() = lhs * rhs;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace tarnix
