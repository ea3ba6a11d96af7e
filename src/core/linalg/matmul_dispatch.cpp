#include "core/linalg/matmul_dispatch.h"

namespace tarnix {

Result<void> matmul_dispatch(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                             std::uint64_t n) {
  if (!a || !b || !c) return invalid_input("Null pointer");
  for (std::uint64_t i = 0; i < m; ++i) {
    for (std::uint64_t j = 0; j < n; ++j) {
      float acc = 0.0f;
      for (std::uint64_t p = 0; p < k; ++p) acc += a[i * k + p] * b[p * n + j];
      c[i * n + j] = acc;
    }
  }
  return {};
}

}  // namespace tarnix
