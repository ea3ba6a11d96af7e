#include "core/linalg/small_matmul.h"

#include <immintrin.h>

#include <cstring>

#include "core/linalg/small_matmul_tiles.h"

// Compiled for AVX-512. The same elements take fused steps as in the AVX2
// kernel (the blocks do not depend on the vector width), so the two give the
// same bits; this one keeps twice as many columns in flight per instruction.

namespace tarnix {
namespace {

struct Avx512 {
  using Float = __m512;
  using Mask = __mmask16;
  static constexpr std::uint64_t kLanes = 16;
  static Float zero() { return _mm512_setzero_ps(); }
  static Float broadcast(const float* p) {
    float v;  // caller memory, at any address
    std::memcpy(&v, p, sizeof v);
    return _mm512_set1_ps(v);
  }
  static Float load(const float* p) { return _mm512_loadu_ps(p); }
  static void store(float* p, Float x) { _mm512_storeu_ps(p, x); }
  static Mask first_lanes(std::uint64_t count) { return static_cast<Mask>((1u << count) - 1u); }
  static Float load_masked(const float* p, Mask m) { return _mm512_maskz_loadu_ps(m, p); }
  static void store_masked(float* p, Mask m, Float x) { _mm512_mask_storeu_ps(p, m, x); }
  static Float fma(Float a, Float b, Float acc) { return _mm512_fmadd_ps(a, b, acc); }
  static Float mul_add(Float a, Float b, Float acc) { return _mm512_add_ps(acc, _mm512_mul_ps(a, b)); }
};

}  // namespace

void small_matmul_f32_avx512(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                             std::uint64_t n) noexcept {
  small_matmul::small_matmul<Avx512>(a, b, c, m, k, n);
}

}  // namespace tarnix
