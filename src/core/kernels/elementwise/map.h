// The loop of the element-wise operations. An operation is a small rule functor
// (one element in, one element out); one templated loop,
// parallel_elementwise_map, applies it over the work-stealing pool, each piece
// writing its own index range of the output in place. A rule that also has
// `span(inputs..., out, n)` computes whole runs at once (the vector functions);
// each piece then hands it its range in one call.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "core/runtime/pool.h"

namespace tarnix {

// 1.0 for true, +0.0 for false: the result of comparisons and logical rules.
constexpr float truth(bool t) { return t ? 1.0f : 0.0f; }

// 1.0 carrying the sign bit of x (+0.0 gives 1.0, -0.0 gives -1.0); NaN for NaN.
inline float signum_f32(float x) { return x != x ? x : std::copysign(1.0f, x); }

// How a loop is split over the pool. A call is split only when it holds
// kSplitFromNs or more of one thread's computing (kMemorySplitFromNs for the
// rules paced by memory, below); it then goes out in pieces of kPieceNs or
// more (a rule's grain: kPieceNs over what one value costs it), one piece of a
// grain or more to each thread while there is less than a grain for every
// pool thread (piece_grain). Handing pieces to workers that are watching for
// work and gathering them again costs a call some microseconds here, the more
// the more of its data the workers must bring over from other cores' caches,
// and more in some processes than in others, depending on where their threads
// land. So a first split is four pieces of 1.5 us, or three of 3.3 us for the
// rules paced by memory. Measured as the median of 12 fresh processes a side,
// each making calls back to back (bench/bench_pool_split.py): split at two
// pieces of 1.5 us, exp took 0.9-1.2 of its time on one thread, and sqrt in
// two pieces of 3 us 1.0-1.4; from these first splits on, exp took 0.82-0.98,
// sin 0.49-0.62, add 0.79-0.96 and sqrt 0.74-0.9.
inline constexpr double kPieceNs = 1500.0;
inline constexpr double kSplitFromNs = 6000.0;
inline constexpr double kMemorySplitFromNs = 10000.0;

// Rules cheaper than this per value (plain arithmetic, comparisons, sqrt,
// division, clip, exp2: 8 to 12 bytes read and written per value) are paced on
// a worker more by bringing their operands and result over from other cores'
// caches than by computing, so their pieces are twice as long and their calls
// are split later (kMemorySplitFromNs): add in three or four pieces of 2 us
// was no faster than one thread, in two of 3 us 0.65-0.76x; sqrt in two pieces
// of 1.5-2 us mostly 0.8-0.9x, but 1.15-1.5x in some processes.
inline constexpr double kMemoryPacedNs = 0.25;

// What one value costs a rule on one thread, in nanoseconds, with its operands
// and result in the first caches: the slope of the time per call between
// 4096 and 65536 values, from `bench/bench_pool_split.py --costs` on an Intel
// Xeon virtual machine of 8 threads with AVX-512 (the vector math's AVX-512
// path). Processors that take the AVX2 or the scalar path spend more per
// value, so their pieces come out longer than kPieceNs, never shorter. The
// four rules that take every element type give a cost per type; the others
// compute Float32 only.
struct NsPerValue {
  double f32;
  double f64 = 0, i32 = 0, i64 = 0, boolean = 0;

  template <typename T>
  constexpr double of() const {
    if constexpr (std::is_same_v<T, double>) return f64;
    if constexpr (std::is_same_v<T, std::int32_t>) return i32;
    if constexpr (std::is_same_v<T, std::int64_t>) return i64;
    if constexpr (std::is_same_v<T, std::uint8_t>) return boolean;
    return f32;
  }
};

// Plain arithmetic, comparisons and the logical rules (add, mul, lt, neg,
// logical_and, ...): 0.09 to 0.12 ns per value, the speed of the first caches.
// A rule that costs more declares `static constexpr NsPerValue kCost{...};`.
inline constexpr NsPerValue kArithmeticCost{0.1};

// Where a rule's calls are split: the least elements per piece (its grain)
// and the least elements for which a call is split at all.
struct Split {
  std::size_t grain;
  std::size_t from;
};

// The split of a rule costing `ns` (> 0) per value.
constexpr Split split_for(double ns) {
  const bool memory_paced = ns < kMemoryPacedNs;
  const double piece = memory_paced ? 2 * kPieceNs : kPieceNs;
  const double work = memory_paced ? kMemorySplitFromNs : kSplitFromNs;
  const std::size_t grain = std::max(static_cast<std::size_t>(piece / ns), std::size_t{1});
  return {grain, std::max(static_cast<std::size_t>(work / ns), 2 * grain)};
}

// The split of Rule on values of type T.
template <typename Rule, typename T>
constexpr Split split_of() {
  if constexpr (requires { Rule::kCost; }) {
    static_assert(Rule::kCost.template of<T>() > 0, "the rule states no cost for this element type");
    return split_for(Rule::kCost.template of<T>());
  } else {
    static_assert(std::is_same_v<T, float>, "plain arithmetic is single precision");
    return split_for(kArithmeticCost.f32);
  }
}

// The least piece parallel_for is given for n values of a rule split as
// `split`: all n (the calling thread alone) below split.from; the grain
// while the work comes to less than a grain for every pool thread; beyond
// that, when every thread has work, the pool's full count of pieces
// (kPiecesPerThread a thread, a quarter grain or more each), so that threads
// that start late or run slow are evened out. The pool wakes all its sleeping
// workers at once for 512 or more of these least pieces: some 200 us of work
// (400 us of the rules paced by memory).
inline std::size_t piece_grain(std::size_t n, Split split) {
  if (n < split.from) return std::max<std::size_t>(n, 1);
  return n / split.grain < pool::thread_count() ? split.grain
                                                : std::max<std::size_t>(split.grain / pool::kPiecesPerThread, 1);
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
  pool::parallel_for(out.size(), piece_grain(out.size(), split_of<Rule, In>()),
                     [&](std::size_t begin, std::size_t end) { detail::map_range(src, dst, begin, end, rule); });
}

// out[i] = rule(a[i], b[i]) for every i, split over the pool.
template <typename Rule>
void parallel_elementwise_map(std::span<const float> a, std::span<const float> b, std::span<float> out,
                              const Rule& rule) {
  const float* lhs = a.data();
  const float* rhs = b.data();
  float* dst = out.data();
  pool::parallel_for(out.size(), piece_grain(out.size(), split_of<Rule, float>()),
                     [&](std::size_t begin, std::size_t end) { detail::map_range(lhs, rhs, dst, begin, end, rule); });
}

}  // namespace tarnix
