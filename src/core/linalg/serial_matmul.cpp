#include "core/linalg/serial_matmul.h"

#include <algorithm>

#include "core/runtime/cpu_features.h"

namespace tarnix {
void loop_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                     std::uint64_t n) noexcept {
  for (std::uint64_t r = 0; r < m; ++r) {
    float* c_row = c + r * n;
    std::fill(c_row, c_row + n, 0.0f);
    const float* a_row = a + r * k;
    for (std::uint64_t i = 0; i < k; ++i) {
      const float x = a_row[i];
      const float* b_row = b + i * n;
      for (std::uint64_t j = 0; j < n; ++j) c_row[j] += x * b_row[j];
    }
  }
}

bool serial_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                       std::uint64_t n) noexcept {
  const CpuFeatures& cpu = cpu_features();
  if (cpu.avx2 && cpu.fma) return eigen_matmul_f32_avx2(a, b, c, m, k, n);
  loop_matmul_f32(a, b, c, m, k, n);
  return true;
}

}  // namespace tarnix
