// The extremum kernels on 4-lane SSE2 vectors (SSE2 belongs to x86-64 itself):
// the baseline for processors without AVX2.
#include <immintrin.h>

#include "core/kernels/extremum/extremum.h"
#include "core/kernels/extremum/extremum_kernels.h"

namespace tarnix::sse2 {
namespace {

// SSE2's vectors have 4 lanes, so one step of the shared kernels is 16 elements, and their lane
// arrays hold 16 values.
struct V {
  using Float = __m128;
  using Int = __m128i;
  static constexpr std::size_t kLanes = 4;
  static Float load(const float* p) { return _mm_loadu_ps(p); }
  static Float set1(float v) { return _mm_set1_ps(v); }
  // This is an aligned store; the kernels' lane arrays are alignas(64).
  static void store(float* p, Float v) { _mm_store_ps(p, v); }
  // maxps and minps return the second operand when either lane is NaN, so pick(x, acc) keeps acc
  // over a NaN x.
  static Float max(Float a, Float b) { return _mm_max_ps(a, b); }
  static Float min(Float a, Float b) { return _mm_min_ps(a, b); }
  // These compares are ordered, so they are false in any lane holding a NaN, and a NaN never
  // counts as an improvement.
  static Float greater(Float a, Float b) { return _mm_cmpgt_ps(a, b); }
  static Float less(Float a, Float b) { return _mm_cmplt_ps(a, b); }
  static Int as_int(Float mask) { return _mm_castps_si128(mask); }
  static Int iset1(std::int32_t v) { return _mm_set1_epi32(v); }
  static Int izero() { return _mm_setzero_si128(); }
  static Int iadd(Int a, Int b) { return _mm_add_epi32(a, b); }
  static void istore(std::int32_t* p, Int v) { _mm_store_si128(reinterpret_cast<Int*>(p), v); }
  // SSE2 has no blend, so the lane masks (all ones or all zeros) mix yes and no with and and
  // andnot.
  static Int select(Int mask, Int yes, Int no) { return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no)); }
};

using Greater = extremum::Greater<V>;
using Less = extremum::Less<V>;

}  // namespace

float nanmax_f32(std::span<const float> x) { return extremum::nan_extreme<V, Greater>(x.data(), x.size()); }
float nanmin_f32(std::span<const float> x) { return extremum::nan_extreme<V, Less>(x.data(), x.size()); }
std::uint64_t argmax_f32(std::span<const float> x) {
  return extremum::first_extreme_index<V, Greater>(x.data(), x.size());
}
std::uint64_t argmin_f32(std::span<const float> x) {
  return extremum::first_extreme_index<V, Less>(x.data(), x.size());
}

}  // namespace tarnix::sse2
