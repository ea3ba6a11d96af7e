/*
 * Runs the serial single-precision product with the widest build the processor supports, checking
 * its features on every call: one of Eigen's builds, which can fail to allocate, or the plain
 * loop, which allocates nothing and so always reports success.
 */
#include "core/linalg/serial_matmul.h"

#include <algorithm>

namespace tarnix {
void loop_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                     std::uint64_t n) noexcept {
  for (std::uint64_t r = 0; r < m; ++r) {
    float* c_row = c + r * n;
    // Zeroing the row first lets the i loop add into it in place, and makes k = 0 give all 0.0.
    std::fill(c_row, c_row + n, 0.0f);
    const float* a_row = a + r * k;
    for (std::uint64_t i = 0; i < k; ++i) {
      const float x = a_row[i];
      const float* b_row = b + i * n;
      for (std::uint64_t j = 0; j < n; ++j) c_row[j] += x * b_row[j];
    }
  }
}

SerialKernel serial_kernel_for(const CpuFeatures& cpu) noexcept {
  if (!(cpu.avx2 && cpu.fma)) return SerialKernel::Loop;
  return cpu.avx512f ? SerialKernel::EigenAvx512 : SerialKernel::EigenAvx2;
}

bool serial_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                       std::uint64_t n) noexcept {
  switch (serial_kernel_for(cpu_features())) {
    case SerialKernel::EigenAvx512: return eigen_matmul_f32_avx512(a, b, c, m, k, n);
    case SerialKernel::EigenAvx2: return eigen_matmul_f32_avx2(a, b, c, m, k, n);
    case SerialKernel::Loop: break;
  }
  loop_matmul_f32(a, b, c, m, k, n);
  return true;
}

}  // namespace tarnix
