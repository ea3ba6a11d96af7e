#include "core/kernels/extremum/extremum.h"

#include "core/kernels/extremum/extremum_avx2.h"
#include "core/kernels/extremum/extremum_lanes.h"
#include "core/runtime/cpu_features.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

// The kernels here use SSE2, which belongs to x86-64 itself; a processor with
// AVX2 takes the 8-lane versions of extremum_avx2.cpp instead.

namespace tarnix {
namespace {

struct Greater {
  static bool better(float a, float b) { return a > b; }
  // a > b ? a : b, lane by lane (the second operand wins ties and NaN).
  static __m128 pick(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
  static __m128 beats(__m128 a, __m128 b) { return _mm_cmpgt_ps(a, b); }
  static constexpr float kStart = -std::numeric_limits<float>::infinity();
  static constexpr bool kGreater = true;
};

struct Less {
  static bool better(float a, float b) { return a < b; }
  static __m128 pick(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
  static __m128 beats(__m128 a, __m128 b) { return _mm_cmplt_ps(a, b); }
  static constexpr float kStart = std::numeric_limits<float>::infinity();
  static constexpr bool kGreater = false;
};

constexpr std::size_t kLanes = 4;
constexpr std::size_t kAccumulators = 4;
constexpr std::size_t kStep = kLanes * kAccumulators;

// acc = x when x beats acc, over the run, from Cmp::kStart. Numerically every
// lane order gives the same extreme; only its sign when it is a zero can differ.
template <typename Cmp>
float extreme_value(std::span<const float> x) {
  const float* p = x.data();
  const std::size_t n = x.size();
  __m128 acc[kAccumulators];
  for (auto& a : acc) a = _mm_set1_ps(Cmp::kStart);
  std::size_t i = 0;
  for (; i + kStep <= n; i += kStep) {
    for (std::size_t k = 0; k < kAccumulators; ++k) acc[k] = Cmp::pick(_mm_loadu_ps(p + i + k * kLanes), acc[k]);
  }
  alignas(16) float lanes[kStep];
  for (std::size_t k = 0; k < kAccumulators; ++k) _mm_store_ps(lanes + k * kLanes, acc[k]);
  float best = Cmp::kStart;
  for (float v : lanes) best = Cmp::better(v, best) ? v : best;
  for (; i < n; ++i) best = Cmp::better(p[i], best) ? p[i] : best;
  return best;
}

template <typename Cmp>
float nan_extreme(std::span<const float> x) {
  const float best = extreme_value<Cmp>(x);
  // The loop keeps the first of equal values; equal floats have equal bits
  // except +0.0 and -0.0, so a zero result is the first zero of the run.
  return extremum::with_first_zero_sign(best, x.data());
}

static_assert(extremum::kBlock % kStep == 0);

// One accumulator: the lane-wise best value so far and where the loop was
// when the lane last improved (kNone until it improves on the starting best).
struct Track {
  __m128 value;
  __m128i index;
};

template <typename Cmp>
inline void track(Track& t, const float* at, __m128i here) {
  const __m128 v = _mm_loadu_ps(at);
  const __m128i wins = _mm_castps_si128(Cmp::beats(v, t.value));
  t.value = Cmp::pick(v, t.value);
  t.index = _mm_or_si128(_mm_and_si128(wins, here), _mm_andnot_si128(wins, t.index));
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
  const Track start{_mm_set1_ps(best), _mm_set1_epi32(kNone)};
  Track t0 = start, t1 = start, t2 = start, t3 = start;
  __m128i here = _mm_setzero_si128();
  const __m128i advance = _mm_set1_epi32(static_cast<std::int32_t>(kStep));
  for (std::size_t i = 0; i < count; i += kStep) {
    const float* at = p + base + i;
    track<Cmp>(t0, at, here);
    track<Cmp>(t1, at + 4, here);
    track<Cmp>(t2, at + 8, here);
    track<Cmp>(t3, at + 12, here);
    here = _mm_add_epi32(here, advance);
  }
  const Track tracks[kAccumulators] = {t0, t1, t2, t3};
  alignas(16) float values[kStep];
  alignas(16) std::int32_t indices[kStep];
  for (std::size_t k = 0; k < kAccumulators; ++k) {
    _mm_store_ps(values + k * kLanes, tracks[k].value);
    _mm_store_si128(reinterpret_cast<__m128i*>(indices + k * kLanes), tracks[k].index);
  }
  extremum::fold_lanes(values, indices, kStep, Cmp::kGreater, base, best, where);
}

}  // namespace

namespace extremum {

std::uint64_t first_extreme_index(const float* p, std::size_t n, std::size_t step, bool greater, BlockScan scan) {
  float best = p[0];
  std::uint64_t where = 0;
  if (std::isnan(best)) return 0;  // nothing compares beyond a NaN at the start
  std::size_t i = 1;
  while (n - i >= step) {
    const std::size_t count = std::min(kBlock, (n - i) / step * step);
    scan(p, i, count, best, where);
    i += count;
  }
  for (; i < n; ++i) {
    if (greater ? p[i] > best : p[i] < best) {
      best = p[i];
      where = i;
    }
  }
  return where;
}

void fold_lanes(const float* values, std::int32_t* indices, std::size_t lanes, bool greater, std::size_t base,
                float& best, std::uint64_t& where) {
  for (std::size_t l = 0; l < lanes; ++l) {
    if (indices[l] != kNone) indices[l] += static_cast<std::int32_t>(l);
  }
  float block_best = best;
  std::int32_t block_index = kNone;
  for (std::size_t l = 0; l < lanes; ++l) {
    if (indices[l] == kNone) continue;
    const bool better = greater ? values[l] > block_best : values[l] < block_best;
    if (block_index == kNone || better || (values[l] == block_best && indices[l] < block_index)) {
      block_best = values[l];
      block_index = indices[l];
    }
  }
  if (block_index != kNone) {
    best = block_best;
    where = base + static_cast<std::uint64_t>(block_index);
  }
}

float with_first_zero_sign(float best, const float* p) {
  if (best != 0.0f) return best;
  while (*p != 0.0f) ++p;
  return *p;
}

}  // namespace extremum

namespace sse2 {
float nanmax_f32(std::span<const float> x) { return nan_extreme<Greater>(x); }
float nanmin_f32(std::span<const float> x) { return nan_extreme<Less>(x); }
std::uint64_t argmax_f32(std::span<const float> x) {
  return extremum::first_extreme_index(x.data(), x.size(), kStep, true, &improve_over_block<Greater>);
}
std::uint64_t argmin_f32(std::span<const float> x) {
  return extremum::first_extreme_index(x.data(), x.size(), kStep, false, &improve_over_block<Less>);
}
}  // namespace sse2

float nanmax_f32(std::span<const float> x) {
  return cpu_features().avx2 ? avx2::nanmax_f32(x.data(), x.size()) : sse2::nanmax_f32(x);
}
float nanmin_f32(std::span<const float> x) {
  return cpu_features().avx2 ? avx2::nanmin_f32(x.data(), x.size()) : sse2::nanmin_f32(x);
}
std::uint64_t argmax_f32(std::span<const float> x) {
  return cpu_features().avx2 ? avx2::argmax_f32(x.data(), x.size()) : sse2::argmax_f32(x);
}
std::uint64_t argmin_f32(std::span<const float> x) {
  return cpu_features().avx2 ? avx2::argmin_f32(x.data(), x.size()) : sse2::argmin_f32(x);
}

}  // namespace tarnix
