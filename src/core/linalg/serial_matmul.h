// The serial single-precision product that the parallel path runs on each band
// of rows, and runs whole when it does not split.
#pragma once

#include <cstdint>

#include "core/runtime/cpu_features.h"

namespace tarnix {

// C = A x B for row-major A (m x k), B (k x n), C (m x n); C is overwritten
// (all 0.0 when k = 0). The build serial_kernel_for(cpu_features()) names.
// False when its working memory could not be allocated (C is then
// unspecified). The operands must be float-aligned (parallel_matmul_f32 copies
// caller memory that is not).
bool serial_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                       std::uint64_t n) noexcept;

// The builds of the serial product.
enum class SerialKernel {
  Loop,         // no AVX2 or no FMA
  EigenAvx2,    // AVX2 and FMA
  EigenAvx512,  // AVX2, FMA and AVX-512F
};

// The build a processor with these features runs: the widest it can execute.
SerialKernel serial_kernel_for(const CpuFeatures& cpu) noexcept;

// The plain loop: row by row, each row of C starting at 0.0 and taking
// A[r][i] * B[i][..] for i in order.
void loop_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                     std::uint64_t n) noexcept;

// Eigen's product compiled for AVX2 and FMA (gemm_avx2.cpp): only where the
// processor has both.
bool eigen_matmul_f32_avx2(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                           std::uint64_t n) noexcept;

// Eigen's product compiled for AVX-512 (gemm_avx512.cpp): only where the
// processor has AVX-512F as well.
bool eigen_matmul_f32_avx512(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                             std::uint64_t n) noexcept;

}  // namespace tarnix
