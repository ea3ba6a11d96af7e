// The vector kernels of nanmax/nanmin/argmax/argmin, written once over a
// vector type V. extremum_sse2.cpp and extremum_avx2.cpp each define their V
// (in an unnamed namespace, so every instantiation stays inside its file and
// is built for that file's ISA alone) and instantiate these templates.
//
// V provides: Float, Int (the vector types), kLanes, load, set1, store,
// max, min (a op b ? a : b, lane by lane: the second operand wins ties and
// NaN), greater, less (ordered comparisons as lane masks), as_int (a mask
// as an Int), iset1, izero, iadd, istore and select(mask, yes, no).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/kernels/extremum/extremum_lanes.h"

namespace tarnix::extremum {

template <typename V>
struct Greater {
  static bool better(float a, float b) { return a > b; }
  static typename V::Float pick(typename V::Float a, typename V::Float b) { return V::max(a, b); }
  static typename V::Float beats(typename V::Float a, typename V::Float b) { return V::greater(a, b); }
  static constexpr float kStart = -std::numeric_limits<float>::infinity();
  static constexpr bool kGreater = true;
};

template <typename V>
struct Less {
  static bool better(float a, float b) { return a < b; }
  static typename V::Float pick(typename V::Float a, typename V::Float b) { return V::min(a, b); }
  static typename V::Float beats(typename V::Float a, typename V::Float b) { return V::less(a, b); }
  static constexpr float kStart = std::numeric_limits<float>::infinity();
  static constexpr bool kGreater = false;
};

inline constexpr std::size_t kAccumulators = 4;

template <typename V>
inline constexpr std::size_t kStep = V::kLanes * kAccumulators;

// acc = x when x beats acc, over the run, from Cmp::kStart. Numerically every
// lane order gives the same extreme; only its sign when it is a zero can differ,
// which with_first_zero_sign settles.
template <typename V, typename Cmp>
float nan_extreme(const float* p, std::size_t n) {
  constexpr std::size_t step = kStep<V>;
  typename V::Float acc[kAccumulators];
  for (auto& a : acc) a = V::set1(Cmp::kStart);
  std::size_t i = 0;
  for (; i + step <= n; i += step) {
    for (std::size_t k = 0; k < kAccumulators; ++k) acc[k] = Cmp::pick(V::load(p + i + k * V::kLanes), acc[k]);
  }
  alignas(64) float lanes[step];
  for (std::size_t k = 0; k < kAccumulators; ++k) V::store(lanes + k * V::kLanes, acc[k]);
  float best = Cmp::kStart;
  for (float v : lanes) best = Cmp::better(v, best) ? v : best;
  for (; i < n; ++i) best = Cmp::better(p[i], best) ? p[i] : best;
  return with_first_zero_sign(best, p);
}

// One accumulator: the lane-wise best value so far and where the loop was
// when the lane last improved (kNone until it improves on the starting best).
template <typename V>
struct Track {
  typename V::Float value;
  typename V::Int index;
};

template <typename V, typename Cmp>
inline void track(Track<V>& t, const float* at, typename V::Int here) {
  const typename V::Float v = V::load(at);
  const typename V::Int wins = V::as_int(Cmp::beats(v, t.value));
  t.value = Cmp::pick(v, t.value);
  t.index = V::select(wins, here, t.index);
}

// Each lane keeps its own first strict extreme and where it was; the block's
// answer is the extreme over the lanes and, among lanes holding it, the lowest
// index. Lanes start from the running best, so only a strict improvement on
// it moves the answer (which keeps ties on the earlier element).
template <typename V, typename Cmp>
void improve_over_block(const float* p, std::size_t base, std::size_t count, float& best, std::uint64_t& where) {
  constexpr std::size_t step = kStep<V>;
  static_assert(kBlock % step == 0);
  // Four named accumulators (not an array) stay in registers. They record the
  // loop's offset only; the lane and accumulator add their own place at the end.
  const Track<V> start{V::set1(best), V::iset1(kNone)};
  Track<V> t0 = start, t1 = start, t2 = start, t3 = start;
  typename V::Int here = V::izero();
  const typename V::Int advance = V::iset1(static_cast<std::int32_t>(step));
  for (std::size_t i = 0; i < count; i += step) {
    const float* at = p + base + i;
    track<V, Cmp>(t0, at, here);
    track<V, Cmp>(t1, at + V::kLanes, here);
    track<V, Cmp>(t2, at + 2 * V::kLanes, here);
    track<V, Cmp>(t3, at + 3 * V::kLanes, here);
    here = V::iadd(here, advance);
  }
  const Track<V> tracks[kAccumulators] = {t0, t1, t2, t3};
  alignas(64) float values[step];
  alignas(64) std::int32_t indices[step];
  for (std::size_t k = 0; k < kAccumulators; ++k) {
    V::store(values + k * V::kLanes, tracks[k].value);
    V::istore(indices + k * V::kLanes, tracks[k].index);
  }
  fold_lanes(values, indices, step, Cmp::kGreater, base, best, where);
}

template <typename V, typename Cmp>
std::uint64_t first_extreme_index(const float* p, std::size_t n) {
  return first_extreme_index(p, n, kStep<V>, Cmp::kGreater, &improve_over_block<V, Cmp>);
}

}  // namespace tarnix::extremum
