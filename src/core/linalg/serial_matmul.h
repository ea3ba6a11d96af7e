// The serial single-precision product that the parallel path runs on each band
// of rows, and runs whole when it does not split.
#pragma once

#include <cstdint>

namespace tarnix {

// C = A x B for row-major A (m x k), B (k x n), C (m x n); C is overwritten
// (all 0.0 when k = 0). Eigen's blocked GEMM where the processor has AVX2 and
// FMA, a plain loop otherwise. False when its working memory could not be
// allocated (C is then unspecified).
bool serial_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                       std::uint64_t n) noexcept;

// The plain loop (processors without AVX2 or FMA): row by row, each row of C
// starting at 0.0 and taking A[r][i] * B[i][..] for i in order.
void loop_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                     std::uint64_t n) noexcept;

// Eigen's product (gemm_avx2.cpp, compiled for AVX2 and FMA): only where the
// processor has both.
bool eigen_matmul_f32_avx2(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                           std::uint64_t n) noexcept;

}  // namespace tarnix
