// The extremum kernels on 8-lane AVX2 vectors; same contract, same bits as the
// SSE2 ones. Everything instantiated here is file-local, so that no AVX2 code
// can stand in for a shared inline function elsewhere.
#include "core/kernels/extremum/extremum_avx2.h"

#include <immintrin.h>

#include "core/kernels/extremum/extremum_kernels.h"

namespace tarnix::avx2 {
namespace {

struct V {
  using Float = __m256;
  using Int = __m256i;
  static constexpr std::size_t kLanes = 8;
  static Float load(const float* p) { return _mm256_loadu_ps(p); }
  static Float set1(float v) { return _mm256_set1_ps(v); }
  static void store(float* p, Float v) { _mm256_store_ps(p, v); }
  static Float max(Float a, Float b) { return _mm256_max_ps(a, b); }
  static Float min(Float a, Float b) { return _mm256_min_ps(a, b); }
  static Float greater(Float a, Float b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
  static Float less(Float a, Float b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
  static Int as_int(Float mask) { return _mm256_castps_si256(mask); }
  static Int iset1(std::int32_t v) { return _mm256_set1_epi32(v); }
  static Int izero() { return _mm256_setzero_si256(); }
  static Int iadd(Int a, Int b) { return _mm256_add_epi32(a, b); }
  static void istore(std::int32_t* p, Int v) { _mm256_store_si256(reinterpret_cast<Int*>(p), v); }
  static Int select(Int mask, Int yes, Int no) { return _mm256_blendv_epi8(no, yes, mask); }
};

using Greater = extremum::Greater<V>;
using Less = extremum::Less<V>;

}  // namespace

float nanmax_f32(const float* p, std::size_t n) { return extremum::nan_extreme<V, Greater>(p, n); }
float nanmin_f32(const float* p, std::size_t n) { return extremum::nan_extreme<V, Less>(p, n); }
std::uint64_t argmax_f32(const float* p, std::size_t n) { return extremum::first_extreme_index<V, Greater>(p, n); }
std::uint64_t argmin_f32(const float* p, std::size_t n) { return extremum::first_extreme_index<V, Less>(p, n); }

}  // namespace tarnix::avx2
