// The frame shared by the element-wise methods of CoreArray. An operation is a
// small rule functor (one element in, one element out); one templated loop,
// parallel_elementwise_map, applies it over the work-stealing pool, each piece
// writing its own index range of the result in place. The frames test the
// operands, build the result and run the operation's kernel.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/array/core_array.h"
#include "core/ops/convert.h"
#include "core/result.h"
#include "core/scheduler/arena.h"
#include "core/scheduler/pool.h"

namespace tarnix {

// 1.0 carrying the sign bit of x (+0.0 gives 1.0, -0.0 gives -1.0); NaN for NaN.
inline float signum_f32(float x) { return x != x ? x : std::copysign(1.0f, x); }

// Elements per piece of pool work. Plain arithmetic runs in long vectorised
// stretches; a rule that calls the math library per element declares
// `static constexpr std::size_t kGrain = kLibmGrain;`. Arrays no longer than
// one grain are computed on the calling thread.
inline constexpr std::size_t kCheapGrain = 32768;
inline constexpr std::size_t kLibmGrain = 2048;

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
  for (std::size_t i = begin; i < end; ++i) out[i] = rule(x[i]);
}

template <typename Rule>
void map_range(const float* __restrict a, const float* __restrict b, float* __restrict out, std::size_t begin,
               std::size_t end, const Rule& rule) {
  for (std::size_t i = begin; i < end; ++i) out[i] = rule(a[i], b[i]);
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

// TypeError "{word} currently only supports Float32".
Error float32_only(std::string_view word);

// ValueError "Shape mismatch for {word}: [..] vs [..]".
Error shape_mismatch(std::string_view word, const Shape& self_shape, const Shape& other_shape);

// Two Float32 arrays of one shape in, a new Float32 array out. The dtype test
// comes before the shape test. kernel(a, b, out) fills the result.
template <typename Kernel>
Result<CoreArray> elementwise_binary_method(std::string_view word, const CoreArray& self, const CoreArray& other,
                                            Kernel&& kernel) {
  if (self.dtype() != DType::Float32 || other.dtype() != DType::Float32) return float32_only(word);
  if (self.shape() != other.shape()) return shape_mismatch(word, self.shape(), other.shape());
  TARNIX_TRY(result, core_array_zeros(self.shape(), DType::Float32));
  kernel(self.f32(), other.f32(), result.f32());
  return result;
}

// One Float32 array in, a new Float32 array of its shape out; kernel(x, out)
// fills the result (scalars of the operation are captured by the kernel).
template <typename Kernel>
Result<CoreArray> elementwise_unary_method(std::string_view word, const CoreArray& self, Kernel&& kernel) {
  if (self.dtype() != DType::Float32) return float32_only(word);
  TARNIX_TRY(result, core_array_zeros(self.shape(), DType::Float32));
  kernel(self.f32(), result.f32());
  return result;
}

namespace detail {

// The rule of an arena method applied to the integer and truth types: computed
// in double precision, then brought back to the array's own type.
template <typename Rule>
struct OnInt32 {
  Rule rule;
  static constexpr std::size_t kGrain = kLibmGrain;
  std::int32_t operator()(std::int32_t v) const { return f64_to_i32_saturating(rule(static_cast<double>(v))); }
};

template <typename Rule>
struct OnInt64 {
  Rule rule;
  static constexpr std::size_t kGrain = kLibmGrain;
  std::int64_t operator()(std::int64_t v) const { return f64_to_i64_saturating(rule(static_cast<double>(v))); }
};

template <typename Rule>
struct OnBool {
  Rule rule;
  static constexpr std::size_t kGrain = kLibmGrain;
  std::uint8_t operator()(std::uint8_t v) const {
    const double r = rule(v != 0 ? 1.0 : 0.0);
    return r != 0.0 && r == r ? 1 : 0;
  }
};

}  // namespace detail

// exp, log, sin and sqrt: every element type is accepted and kept. The result
// is built zero-filled in self's dtype and filled in place; Float32 goes
// through kernel_f32, Float64 through the rule's double overload, and the
// integer and Bool types as detail::OnInt32/OnInt64/OnBool describe. The
// calling thread's scratch arena is held (not used) for the computation.
template <typename Rule, typename KernelF32>
Result<CoreArray> elementwise_unary_in_arena(const CoreArray& self, const Rule& rule, KernelF32&& kernel_f32) {
  TARNIX_TRY(result, core_array_zeros(self.shape(), self.dtype()));
  ScratchArenaLease lease = scratch_arena_acquire();
  switch (self.dtype()) {
    case DType::Float32:
      kernel_f32(self.f32(), result.f32());
      break;
    case DType::Float64:
      parallel_elementwise_map(self.values<double>(), result.values<double>(), rule);
      break;
    case DType::Int32:
      parallel_elementwise_map(self.values<std::int32_t>(), result.values<std::int32_t>(), detail::OnInt32<Rule>{rule});
      break;
    case DType::Int64:
      parallel_elementwise_map(self.values<std::int64_t>(), result.values<std::int64_t>(), detail::OnInt64<Rule>{rule});
      break;
    case DType::Bool:
      parallel_elementwise_map(self.values<std::uint8_t>(), result.values<std::uint8_t>(), detail::OnBool<Rule>{rule});
      break;
  }
  scratch_arena_release(lease);
  return result;
}

}  // namespace tarnix
