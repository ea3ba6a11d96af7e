#include "core/ops/extremum.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

// SSE2 belongs to x86-64 itself, so these kernels need no run-time dispatch.
// The loops are bound by memory bandwidth well before by instruction count.

namespace tarnix {
namespace {

struct Greater {
  static bool better(float a, float b) { return a > b; }
  // a > b ? a : b, lane by lane (the second operand wins ties and NaN).
  static __m128 pick(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
  static __m128 beats(__m128 a, __m128 b) { return _mm_cmpgt_ps(a, b); }
  static constexpr float kStart = -std::numeric_limits<float>::infinity();
};

struct Less {
  static bool better(float a, float b) { return a < b; }
  static __m128 pick(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
  static __m128 beats(__m128 a, __m128 b) { return _mm_cmplt_ps(a, b); }
  static constexpr float kStart = std::numeric_limits<float>::infinity();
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
  if (best == 0.0f) return *std::ranges::find(x, 0.0f);
  return best;
}

// Elements per block: lane indices stay 32-bit within one block.
constexpr std::size_t kBlock = std::size_t{1} << 20;
static_assert(kBlock % kStep == 0);

// Each lane keeps its own first strict extreme and where it was; the block's
// answer is the extreme over the lanes and, among lanes holding it, the lowest
// index. Lanes start from the running best, so only a strict improvement on
// it moves the answer (which keeps ties on the earlier element).
template <typename Cmp>
void improve_over_block(const float* p, std::size_t base, std::size_t count, float& best, std::uint64_t& where) {
  constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::max();
  __m128 value[kAccumulators];
  __m128i index[kAccumulators];
  __m128i position[kAccumulators];
  for (std::size_t k = 0; k < kAccumulators; ++k) {
    value[k] = _mm_set1_ps(best);
    index[k] = _mm_set1_epi32(kNone);
    const auto first = static_cast<std::int32_t>(k * kLanes);
    position[k] = _mm_setr_epi32(first, first + 1, first + 2, first + 3);
  }
  const __m128i advance = _mm_set1_epi32(static_cast<std::int32_t>(kStep));
  for (std::size_t i = 0; i < count; i += kStep) {
    for (std::size_t k = 0; k < kAccumulators; ++k) {
      const __m128 v = _mm_loadu_ps(p + base + i + k * kLanes);
      const __m128i wins = _mm_castps_si128(Cmp::beats(v, value[k]));
      value[k] = Cmp::pick(v, value[k]);
      index[k] = _mm_or_si128(_mm_and_si128(wins, position[k]), _mm_andnot_si128(wins, index[k]));
      position[k] = _mm_add_epi32(position[k], advance);
    }
  }
  alignas(16) float values[kStep];
  alignas(16) std::int32_t indices[kStep];
  for (std::size_t k = 0; k < kAccumulators; ++k) {
    _mm_store_ps(values + k * kLanes, value[k]);
    _mm_store_si128(reinterpret_cast<__m128i*>(indices + k * kLanes), index[k]);
  }
  float block_best = best;
  std::int32_t block_index = kNone;
  for (std::size_t l = 0; l < kStep; ++l) {
    if (indices[l] == kNone) continue;
    if (block_index == kNone || Cmp::better(values[l], block_best) ||
        (values[l] == block_best && indices[l] < block_index)) {
      block_best = values[l];
      block_index = indices[l];
    }
  }
  if (block_index != kNone) {
    best = block_best;
    where = base + static_cast<std::uint64_t>(block_index);
  }
}

template <typename Cmp>
std::uint64_t first_extreme_index(std::span<const float> x) {
  const float* p = x.data();
  const std::size_t n = x.size();
  float best = p[0];
  std::uint64_t where = 0;
  if (std::isnan(best)) return 0;  // nothing compares beyond a NaN at the start
  std::size_t i = 1;
  while (n - i >= kStep) {
    const std::size_t count = std::min(kBlock, (n - i) / kStep * kStep);
    improve_over_block<Cmp>(p, i, count, best, where);
    i += count;
  }
  for (; i < n; ++i) {
    if (Cmp::better(p[i], best)) {
      best = p[i];
      where = i;
    }
  }
  return where;
}

}  // namespace

float nanmax_f32(std::span<const float> x) { return nan_extreme<Greater>(x); }
float nanmin_f32(std::span<const float> x) { return nan_extreme<Less>(x); }
std::uint64_t argmax_f32(std::span<const float> x) { return first_extreme_index<Greater>(x); }
std::uint64_t argmin_f32(std::span<const float> x) { return first_extreme_index<Less>(x); }

}  // namespace tarnix
