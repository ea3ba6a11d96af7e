// The loop of the element-wise operations. An operation is a small rule functor
// (one element in, one element out); one templated loop,
// parallel_elementwise_map, applies it over the work-stealing pool, each piece
// writing its own index range of the output in place. A rule that also has
// `span(inputs..., out, n)` computes whole runs at once (the vector functions);
// each piece then hands it its range in one call.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/runtime/pool.h"

namespace tarnix {

// 1.0 for true, +0.0 for false: the result of comparisons and logical rules.
constexpr float truth(bool t) { return t ? 1.0f : 0.0f; }

// 1.0 carrying the sign bit of x (+0.0 gives 1.0, -0.0 gives -1.0); NaN for NaN.
inline float signum_f32(float x) { return x != x ? x : std::copysign(1.0f, x); }

// The least elements per piece of pool work: about a microsecond or more of
// computing, so that handing a piece over costs little beside it. Arrays
// shorter than two grains are computed on the calling thread. Plain arithmetic
// (under a nanosecond per element; its speed is that of memory, which more
// threads raise only for arrays beyond the first caches) takes kCheapGrain; a
// rule that calls the math library per element declares
// `static constexpr std::size_t kGrain = kLibmGrain;`, and rules on the vector
// math functions (a fraction of a nanosecond per element) kVectorGrain.
inline constexpr std::size_t kCheapGrain = 16384;
inline constexpr std::size_t kLibmGrain = 1024;
inline constexpr std::size_t kVectorGrain = 2048;

template <typename Rule>
constexpr std::size_t grain_of() {
  if constexpr (requires { Rule::kGrain; }) {
    return Rule::kGrain;
  } else {
    return kCheapGrain;
  }
}

namespace detail {

// The leaves: plain loops over contiguous runs. The result never overlaps an
// input (it is a fresh buffer); the inputs may be one and the same run.
template <typename In, typename Out, typename Rule>
void map_range(const In* __restrict x, Out* __restrict out, std::size_t begin, std::size_t end, const Rule& rule) {
  if constexpr (requires { rule.span(x, out, end); }) {
    rule.span(x + begin, out + begin, end - begin);
  } else {
    for (std::size_t i = begin; i < end; ++i) out[i] = rule(x[i]);
  }
}

template <typename Rule>
void map_range(const float* __restrict a, const float* __restrict b, float* __restrict out, std::size_t begin,
               std::size_t end, const Rule& rule) {
  if constexpr (requires { rule.span(a, b, out, end); }) {
    rule.span(a + begin, b + begin, out + begin, end - begin);
  } else {
    for (std::size_t i = begin; i < end; ++i) out[i] = rule(a[i], b[i]);
  }
}

}  // namespace detail

// out[i] = rule(x[i]) for every i, split over the pool. The same values for
// every division of the range and every thread count.
template <typename In, typename Out, typename Rule>
void parallel_elementwise_map(std::span<const In> x, std::span<Out> out, const Rule& rule) {
  const In* src = x.data();
  Out* dst = out.data();
  pool::parallel_for(out.size(), grain_of<Rule>(),
                     [&](std::size_t begin, std::size_t end) { detail::map_range(src, dst, begin, end, rule); });
}

// out[i] = rule(a[i], b[i]) for every i, split over the pool.
template <typename Rule>
void parallel_elementwise_map(std::span<const float> a, std::span<const float> b, std::span<float> out,
                              const Rule& rule) {
  const float* lhs = a.data();
  const float* rhs = b.data();
  float* dst = out.data();
  pool::parallel_for(out.size(), grain_of<Rule>(),
                     [&](std::size_t begin, std::size_t end) { detail::map_range(lhs, rhs, dst, begin, end, rule); });
}

}  // namespace tarnix
