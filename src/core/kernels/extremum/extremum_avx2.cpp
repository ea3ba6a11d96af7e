// The extremum kernels of extremum.cpp on 8-lane AVX2 vectors; same contract,
// same bits. Everything here is file-local so that no AVX2 code can stand in for
// a shared inline function elsewhere.
#include "core/kernels/extremum/extremum_avx2.h"
#include "core/kernels/extremum/extremum_lanes.h"

#include <immintrin.h>

#include <limits>

namespace tarnix::avx2 {
namespace {

struct Greater {
  static bool better(float a, float b) { return a > b; }
  static __m256 pick(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }  // a > b ? a : b
  static __m256 beats(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
  static constexpr float kStart = -std::numeric_limits<float>::infinity();
  static constexpr bool kGreater = true;
};

struct Less {
  static bool better(float a, float b) { return a < b; }
  static __m256 pick(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }  // a < b ? a : b
  static __m256 beats(__m256 a, __m256 b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
  static constexpr float kStart = std::numeric_limits<float>::infinity();
  static constexpr bool kGreater = false;
};

constexpr std::size_t kLanes = 8;
constexpr std::size_t kAccumulators = 4;
constexpr std::size_t kStep = kLanes * kAccumulators;
static_assert(extremum::kBlock % kStep == 0);

template <typename Cmp>
float extreme_value(const float* p, std::size_t n) {
  __m256 acc[kAccumulators];
  for (auto& a : acc) a = _mm256_set1_ps(Cmp::kStart);
  std::size_t i = 0;
  for (; i + kStep <= n; i += kStep) {
    for (std::size_t k = 0; k < kAccumulators; ++k) acc[k] = Cmp::pick(_mm256_loadu_ps(p + i + k * kLanes), acc[k]);
  }
  alignas(32) float lanes[kStep];
  for (std::size_t k = 0; k < kAccumulators; ++k) _mm256_store_ps(lanes + k * kLanes, acc[k]);
  float best = Cmp::kStart;
  for (float v : lanes) best = Cmp::better(v, best) ? v : best;
  for (; i < n; ++i) best = Cmp::better(p[i], best) ? p[i] : best;
  return best;
}

template <typename Cmp>
float nan_extreme(const float* p, std::size_t n) {
  return extremum::with_first_zero_sign(extreme_value<Cmp>(p, n), p);
}

// One accumulator: the lane-wise best value so far and where the loop was
// when the lane last improved (kNone until it improves on the starting best).
struct Track {
  __m256 value;
  __m256i index;
};

template <typename Cmp>
inline void track(Track& t, const float* at, __m256i here) {
  const __m256 v = _mm256_loadu_ps(at);
  const __m256i wins = _mm256_castps_si256(Cmp::beats(v, t.value));
  t.value = Cmp::pick(v, t.value);
  t.index = _mm256_blendv_epi8(t.index, here, wins);
}

// Each lane keeps its own first strict extreme and where it was; the block's
// answer is the extreme over the lanes and, among lanes holding it, the lowest
// index. Lanes start from the running best, so only a strict improvement on
// it moves the answer (which keeps ties on the earlier element).
template <typename Cmp>
void improve_over_block(const float* p, std::size_t base, std::size_t count, float& best, std::uint64_t& where) {
  using extremum::kNone;
  // Four named accumulators (not an array) stay in registers. They record the
  // loop's offset only; the lane and accumulator add their own place at the end.
  const Track start{_mm256_set1_ps(best), _mm256_set1_epi32(kNone)};
  Track t0 = start, t1 = start, t2 = start, t3 = start;
  __m256i here = _mm256_setzero_si256();
  const __m256i advance = _mm256_set1_epi32(static_cast<std::int32_t>(kStep));
  for (std::size_t i = 0; i < count; i += kStep) {
    const float* at = p + base + i;
    track<Cmp>(t0, at, here);
    track<Cmp>(t1, at + 8, here);
    track<Cmp>(t2, at + 16, here);
    track<Cmp>(t3, at + 24, here);
    here = _mm256_add_epi32(here, advance);
  }
  const Track tracks[kAccumulators] = {t0, t1, t2, t3};
  alignas(32) float values[kStep];
  alignas(32) std::int32_t indices[kStep];
  for (std::size_t k = 0; k < kAccumulators; ++k) {
    _mm256_store_ps(values + k * kLanes, tracks[k].value);
    _mm256_store_si256(reinterpret_cast<__m256i*>(indices + k * kLanes), tracks[k].index);
  }
  extremum::fold_lanes(values, indices, kStep, Cmp::kGreater, base, best, where);
}

}  // namespace

float nanmax_f32(const float* p, std::size_t n) { return nan_extreme<Greater>(p, n); }
float nanmin_f32(const float* p, std::size_t n) { return nan_extreme<Less>(p, n); }
std::uint64_t argmax_f32(const float* p, std::size_t n) {
  return extremum::first_extreme_index(p, n, kStep, true, &improve_over_block<Greater>);
}
std::uint64_t argmin_f32(const float* p, std::size_t n) {
  return extremum::first_extreme_index(p, n, kStep, false, &improve_over_block<Less>);
}

}  // namespace tarnix::avx2
