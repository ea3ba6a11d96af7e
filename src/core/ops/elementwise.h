// The element-wise methods of CoreArray. The frames test the operands, build
// the result and run the operation's kernel; every operation of
// elementwise_list.h gets a kernel (its rule over the pool) and a method.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/array/core_array.h"
#include "core/base/result.h"
#include "core/base/saturate.h"
#include "core/kernels/elementwise/map.h"
#include "core/ops/elementwise_list.h"
#include "core/runtime/arena.h"

namespace tarnix {

#define TARNIX_DECLARE_BINARY(name, word, Rule, doc)                                                  \
  void kernel_##name##_f32(std::span<const float> a, std::span<const float> b, std::span<float> out); \
  Result<CoreArray> name##_method(const CoreArray& self, const CoreArray& other);
#define TARNIX_DECLARE_UNARY(name, word, Rule, doc)                        \
  void kernel_##name##_f32(std::span<const float> x, std::span<float> out); \
  Result<CoreArray> name##_method(const CoreArray& self);
#define TARNIX_DECLARE_ANY_DTYPE(name, Rule, doc) TARNIX_DECLARE_UNARY(name, "", Rule, doc)
TARNIX_ELEMENTWISE_BINARY(TARNIX_DECLARE_BINARY)
TARNIX_ELEMENTWISE_UNARY(TARNIX_DECLARE_UNARY)
TARNIX_ELEMENTWISE_ANY_DTYPE(TARNIX_DECLARE_ANY_DTYPE)
#undef TARNIX_DECLARE_BINARY
#undef TARNIX_DECLARE_UNARY
#undef TARNIX_DECLARE_ANY_DTYPE

// One array and scalars.
void kernel_pow_f32(std::span<const float> x, float exponent, std::span<float> out);
Result<CoreArray> pow_method(const CoreArray& self, float exponent);
void kernel_clip_f32(std::span<const float> x, float min_val, float max_val, std::span<float> out);
Result<CoreArray> clip_method(const CoreArray& self, float min_val, float max_val);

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
  TARNIX_TRY(result, core_array_allocate(self.shape(), DType::Float32, Fill::Unset));
  kernel(self.f32(), other.f32(), result.f32());
  return result;
}

// One Float32 array in, a new Float32 array of its shape out; kernel(x, out)
// fills the result (scalars of the operation are captured by the kernel).
template <typename Kernel>
Result<CoreArray> elementwise_unary_method(std::string_view word, const CoreArray& self, Kernel&& kernel) {
  if (self.dtype() != DType::Float32) return float32_only(word);
  TARNIX_TRY(result, core_array_allocate(self.shape(), DType::Float32, Fill::Unset));
  kernel(self.f32(), result.f32());
  return result;
}

namespace detail {

// The rule of an arena method applied to the integer and truth types: computed
// in double precision, then brought back to the array's own type.
template <typename Rule>
struct OnInt32 {
  Rule rule;
  static constexpr NsPerValue kCost = Rule::kCost;
  std::int32_t operator()(std::int32_t v) const { return f64_to_i32_saturating(rule(static_cast<double>(v))); }
};

template <typename Rule>
struct OnInt64 {
  Rule rule;
  static constexpr NsPerValue kCost = Rule::kCost;
  std::int64_t operator()(std::int64_t v) const { return f64_to_i64_saturating(rule(static_cast<double>(v))); }
};

template <typename Rule>
struct OnBool {
  Rule rule;
  static constexpr NsPerValue kCost = Rule::kCost;
  std::uint8_t operator()(std::uint8_t v) const {
    const double r = rule(v != 0 ? 1.0 : 0.0);
    return r != 0.0 && r == r ? 1 : 0;
  }
};

}  // namespace detail

// exp, log, sin and sqrt: every element type is accepted and kept. The result
// is built in self's dtype and filled in place; Float32 goes
// through kernel_f32, Float64 through the rule's double overload, and the
// integer and Bool types as detail::OnInt32/OnInt64/OnBool describe. The
// calling thread's scratch arena is held (not used) for the computation.
template <typename Rule, typename KernelF32>
Result<CoreArray> elementwise_unary_in_arena(const CoreArray& self, const Rule& rule, KernelF32&& kernel_f32) {
  TARNIX_TRY(result, core_array_allocate(self.shape(), self.dtype(), Fill::Unset));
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
