// The two-operand element-wise operations, and pow and clip.
#include "core/kernels/elementwise/binary_rules.h"
#include "core/ops/elementwise.h"

namespace tarnix {

// Builds the type error from the operation's word; for example, "add" gives the text "add
// currently only supports Float32".
Error float32_only(std::string_view word) { return type_error(std::string(word) + " currently only supports Float32"); }

// Puts the operation's word and both shapes, as format_shape prints them, into one value error,
// with self's shape first and "vs" between them.
Error shape_mismatch(std::string_view word, const Shape& self_shape, const Shape& other_shape) {
  return value_error("Shape mismatch for " + std::string(word) + ": " + format_shape(self_shape) + " vs " +
                     format_shape(other_shape));
}

// Each row of the binary list expands to a Float32 kernel that maps a default-built rule over a
// and b into out, and a method that hands the row's word and that kernel to
// elementwise_binary_method. The doc column is not used here.
#define TARNIX_DEFINE_BINARY(name, word, Rule, doc)                                                   \
  void kernel_##name##_f32(std::span<const float> a, std::span<const float> b, std::span<float> out) { \
    parallel_elementwise_map(a, b, out, rules::Rule{});                                                \
  }                                                                                                    \
  Result<CoreArray> name##_method(const CoreArray& self, const CoreArray& other) {                     \
    return elementwise_binary_method(word, self, other, kernel_##name##_f32);                          \
  }
// One kernel and one method are defined for every row of TARNIX_ELEMENTWISE_BINARY.
TARNIX_ELEMENTWISE_BINARY(TARNIX_DEFINE_BINARY)
#undef TARNIX_DEFINE_BINARY

void kernel_pow_f32(std::span<const float> x, float exponent, std::span<float> out) {
  // PowRule is built once with the exponent, so every element of x is raised to the same scalar.
  parallel_elementwise_map(x, out, rules::PowRule{exponent});
}
Result<CoreArray> pow_method(const CoreArray& self, float exponent) {
  // The lambda captures the exponent by value, which lets the scalar operation reuse the one-array
  // path that expects a callable taking only x and out.
  return elementwise_unary_method("pow", self, [exponent](std::span<const float> x, std::span<float> out) {
    kernel_pow_f32(x, exponent, out);
  });
}

void kernel_clip_f32(std::span<const float> x, float min_val, float max_val, std::span<float> out) {
  // A float is unequal to itself only when it is NaN, so these two flags mark a NaN bound without
  // calling isnan.
  const bool low_nan = min_val != min_val;
  const bool high_nan = max_val != max_val;
  // Each combination of NaN bounds picks its own ClipRule instantiation, so the choice is made
  // once per call and the per-element loop never tests it.
  if (!low_nan && !high_nan) {
    parallel_elementwise_map(x, out, rules::ClipRule<false, false>{min_val, max_val});
  } else if (!low_nan) {
    parallel_elementwise_map(x, out, rules::ClipRule<false, true>{min_val, max_val});
  } else if (!high_nan) {
    parallel_elementwise_map(x, out, rules::ClipRule<true, false>{min_val, max_val});
  } else {
    parallel_elementwise_map(x, out, rules::ClipRule<true, true>{min_val, max_val});
  }
}
Result<CoreArray> clip_method(const CoreArray& self, float min_val, float max_val) {
  // Both bounds are captured by value and reach kernel_clip_f32 unchanged; messages use the word
  // "clip".
  return elementwise_unary_method("clip", self, [min_val, max_val](std::span<const float> x, std::span<float> out) {
    kernel_clip_f32(x, min_val, max_val, out);
  });
}

}  // namespace tarnix
