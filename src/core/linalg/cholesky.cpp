#include "core/linalg/cholesky.h"

#include <cmath>
#include <cstddef>
#include <cstring>

// LAPACK's single-precision Cholesky factorisation, from the linked OpenBLAS.
extern "C" void spotrf_(const char* uplo, const int* n, float* a, const int* lda, int* info, std::size_t uplo_len);

namespace tarnix {
namespace {

// A row-major n x n buffer read as column-major is the transpose: the upper
// factorisation U^T U of that view reads the view's upper triangle, which is
// the row-major lower triangle, and leaves U there, which row-major is L.
bool factorise_lower_in_place(float* a, int n) {
  const char uplo = 'U';
  int info = 0;
  spotrf_(&uplo, &n, a, &n, &info, 1);
  if (info != 0) return false;
  for (int i = 0; i < n; ++i) {
    const float d = a[static_cast<std::size_t>(i) * n + i];
    if (!(std::isfinite(d) && d > 0.0f)) return false;
  }
  return true;
}

void zero_above_diagonal(float* a, std::size_t n) {
  for (std::size_t i = 0; i + 1 < n; ++i) std::memset(a + i * n + i + 1, 0, (n - i - 1) * sizeof(float));
}

}  // namespace

Result<CoreArray> cholesky(const CoreArray& self) {
  if (self.dtype() != DType::Float32) return type_error("cholesky() requires Float32");
  const Shape& shape = self.shape();
  if (shape.size() != 2 || shape[0] != shape[1]) return value_error("Cholesky requires a square 2D matrix");
  // n * n * 4 bytes fit the largest array, so n fits LAPACK's 32-bit int.
  const std::uint64_t n = shape[0];
  TARNIX_TRY(result, core_array_zeros({n, n}, DType::Float32));
  if (n == 0) return result;
  float* work = result.f32().data();
  std::memcpy(work, self.f32().data(), result.nbytes());
  if (!factorise_lower_in_place(work, static_cast<int>(n))) return value_error("Matrix is not positive definite");
  zero_above_diagonal(work, n);
  return result;
}

}  // namespace tarnix
