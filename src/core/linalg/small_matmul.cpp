/*
 * Sends the small product to the AVX-512 build where AVX-512F is present, else to the AVX2 build;
 * both give the same bits.
 */
#include "core/linalg/small_matmul.h"

#include "core/runtime/cpu_features.h"

namespace tarnix {

void small_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                      std::uint64_t n) noexcept {
  if (cpu_features().avx512f) return small_matmul_f32_avx512(a, b, c, m, k, n);
  small_matmul_f32_avx2(a, b, c, m, k, n);
}

}  // namespace tarnix
