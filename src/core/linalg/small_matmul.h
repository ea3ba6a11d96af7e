// The register-tiled product for small matrices, in two builds that give the
// same bits: small_matmul_avx2.cpp (AVX2 and FMA; call it only where the
// processor has both) and small_matmul_avx512.cpp (AVX-512; only where the
// processor has AVX-512F). small_matmul_f32 picks one.
#pragma once

#include <cstdint>

namespace tarnix {

// C = A x B for row-major single-precision A (m x k), B (k x n), C (m x n) on
// the calling thread. Every element of C is written once and never read.
//
// Each element has one accumulator that starts at 0.0 and takes the products
// A[r][i] * B[i][c] in the order of i. Elements inside a 6-row x 16-column
// block, and inside an 8-column block of the rows left over below the last
// 6-row block, take fused multiply-adds (one rounding per step); the columns
// left over to the right of those blocks take a rounded product and then a
// rounded sum. With k = 0 every element becomes 0.0.
void small_matmul_f32_avx2(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                           std::uint64_t n) noexcept;

void small_matmul_f32_avx512(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                             std::uint64_t n) noexcept;

// The AVX-512 build where the processor has AVX-512F, else the AVX2 one; only
// where the processor has AVX2 and FMA.
void small_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                      std::uint64_t n) noexcept;

}  // namespace tarnix
