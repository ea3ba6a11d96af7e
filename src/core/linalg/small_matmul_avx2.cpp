#include "core/linalg/small_matmul.h"

#include <immintrin.h>

#include "core/linalg/small_matmul_tiles.h"

// Compiled for AVX2 and FMA. Nothing here instantiates a library template, so
// no AVX2 copy of a shared inline function can stand in for the one other
// code uses.

namespace tarnix {
namespace {

struct Avx2 {
  using Float = __m256;
  using Mask = __m256i;
  static constexpr std::uint64_t kLanes = 8;
  static Float zero() { return _mm256_setzero_ps(); }
  static Float broadcast(const float* p) { return _mm256_broadcast_ss(p); }
  static Float load(const float* p) { return _mm256_loadu_ps(p); }
  static void store(float* p, Float x) { _mm256_storeu_ps(p, x); }
  static Mask first_lanes(std::uint64_t count) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }
  static Float load_masked(const float* p, Mask m) { return _mm256_maskload_ps(p, m); }
  static void store_masked(float* p, Mask m, Float x) { _mm256_maskstore_ps(p, m, x); }
  static Float fma(Float a, Float b, Float acc) { return _mm256_fmadd_ps(a, b, acc); }
  static Float mul_add(Float a, Float b, Float acc) { return _mm256_add_ps(acc, _mm256_mul_ps(a, b)); }
};

}  // namespace

void small_matmul_f32_avx2(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                           std::uint64_t n) noexcept {
  small_matmul::small_matmul<Avx2>(a, b, c, m, k, n);
}

}  // namespace tarnix
