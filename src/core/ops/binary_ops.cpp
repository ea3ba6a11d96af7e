// The two-operand element-wise operations and pow and clip. Each rule maps
// single-precision operands to one single-precision result; the named math
// functions are the C library's single-precision ones. Comparisons and logical
// operations give 1.0 or +0.0.
#include <cmath>
#include <cstdint>

#include "core/ops/convert.h"
#include "core/ops/elementwise.h"
#include "core/ops/elementwise_methods.h"

namespace tarnix {
namespace {

constexpr float truth(bool t) { return t ? 1.0f : 0.0f; }

// The integer view's result back in single precision (nearest, ties to even).
inline float from_i32(std::int32_t v) { return static_cast<float>(v); }

struct AddRule {
  float operator()(float a, float b) const { return a + b; }
};
struct SubRule {
  float operator()(float a, float b) const { return a - b; }
};
struct MulRule {
  float operator()(float a, float b) const { return a * b; }
};
struct DivRule {
  float operator()(float a, float b) const { return a / b; }
};
struct PowerRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float a, float b) const { return powf(a, b); }
};
struct ModOpRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float a, float b) const { return fmodf(a, b); }
};
// The quotient is rounded to single precision before the floor.
struct FloorDivRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float a, float b) const { return floorf(a / b); }
};
struct HypotRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float a, float b) const { return hypotf(a, b); }
};
// self is the ordinate, other the abscissa.
struct Arctan2Rule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float a, float b) const { return atan2f(a, b); }
};
struct CopysignRule {
  float operator()(float a, float b) const { return std::fabs(a) * signum_f32(b); }
};
struct EqRule {
  float operator()(float a, float b) const { return truth(a == b); }
};
struct NeRule {
  float operator()(float a, float b) const { return truth(a != b); }
};
struct LtRule {
  float operator()(float a, float b) const { return truth(a < b); }
};
struct LeRule {
  float operator()(float a, float b) const { return truth(a <= b); }
};
struct GtRule {
  float operator()(float a, float b) const { return truth(a > b); }
};
struct GeRule {
  float operator()(float a, float b) const { return truth(a >= b); }
};
// A value is true when it is not zero: NaN and the infinities are true.
struct LogicalAndRule {
  float operator()(float a, float b) const { return truth((a != 0.0f) & (b != 0.0f)); }
};
struct LogicalOrRule {
  float operator()(float a, float b) const { return truth((a != 0.0f) | (b != 0.0f)); }
};
struct LogicalXorRule {
  float operator()(float a, float b) const { return truth((a != 0.0f) != (b != 0.0f)); }
};
struct BitwiseAndRule {
  float operator()(float a, float b) const { return from_i32(f32_to_i32_saturating(a) & f32_to_i32_saturating(b)); }
};
struct BitwiseOrRule {
  float operator()(float a, float b) const { return from_i32(f32_to_i32_saturating(a) | f32_to_i32_saturating(b)); }
};
struct BitwiseXorRule {
  float operator()(float a, float b) const { return from_i32(f32_to_i32_saturating(a) ^ f32_to_i32_saturating(b)); }
};
// The count is the low five bits of the integer view of b; bits shifted out of
// 32 are dropped.
struct LeftShiftRule {
  float operator()(float a, float b) const {
    const auto bits = static_cast<std::uint32_t>(f32_to_i32_saturating(a));
    return from_i32(static_cast<std::int32_t>(bits << (f32_to_i32_saturating(b) & 31)));
  }
};
// Arithmetic: the sign bit fills in.
struct RightShiftRule {
  float operator()(float a, float b) const {
    return from_i32(f32_to_i32_saturating(a) >> (f32_to_i32_saturating(b) & 31));
  }
};

struct PowRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float exponent;
  float operator()(float x) const { return powf(x, exponent); }
};

// A NaN bound sets no limit on its side; a NaN element becomes lo (or hi when
// the upper bound applies); on a tie the element stays as it is. The bounds are
// fixed for the call, so whether they are NaN is decided outside the loop.
template <bool kLowIsNan, bool kHighIsNan>
struct ClipRule {
  float lo;
  float hi;
  float operator()(float x) const {
    float lower;
    if constexpr (kLowIsNan) {
      lower = x != x ? lo : x;
    } else {
      lower = x >= lo ? x : lo;  // NaN or below lo: lo
    }
    if constexpr (kHighIsNan) {
      return lower != lower ? hi : lower;
    } else {
      return lower <= hi ? lower : hi;  // NaN or above hi: hi
    }
  }
};

}  // namespace

Error float32_only(std::string_view word) { return type_error(std::string(word) + " currently only supports Float32"); }

Error shape_mismatch(std::string_view word, const Shape& self_shape, const Shape& other_shape) {
  return value_error("Shape mismatch for " + std::string(word) + ": " + format_shape(self_shape) + " vs " +
                     format_shape(other_shape));
}

// Each operation's kernel (its rule over the pool) and its method (the frame
// around the kernel, with the word its messages name).
#define TARNIX_BINARY_OPERATION(name, word, Rule)                                                    \
  void kernel_##name##_f32(std::span<const float> a, std::span<const float> b, std::span<float> out) { \
    parallel_elementwise_map(a, b, out, Rule{});                                                       \
  }                                                                                                    \
  Result<CoreArray> name##_method(const CoreArray& self, const CoreArray& other) {                     \
    return elementwise_binary_method(word, self, other, kernel_##name##_f32);                          \
  }

TARNIX_BINARY_OPERATION(add, "add", AddRule)
TARNIX_BINARY_OPERATION(sub, "sub", SubRule)
TARNIX_BINARY_OPERATION(mul, "mul", MulRule)
TARNIX_BINARY_OPERATION(div, "div", DivRule)
TARNIX_BINARY_OPERATION(power, "power", PowerRule)
TARNIX_BINARY_OPERATION(mod_op, "mod", ModOpRule)
TARNIX_BINARY_OPERATION(floor_div, "floor_div", FloorDivRule)
TARNIX_BINARY_OPERATION(hypot, "hypot", HypotRule)
TARNIX_BINARY_OPERATION(arctan2, "arctan2", Arctan2Rule)
TARNIX_BINARY_OPERATION(copysign, "copysign", CopysignRule)
TARNIX_BINARY_OPERATION(eq, "eq", EqRule)
TARNIX_BINARY_OPERATION(ne, "ne", NeRule)
TARNIX_BINARY_OPERATION(lt, "lt", LtRule)
TARNIX_BINARY_OPERATION(le, "le", LeRule)
TARNIX_BINARY_OPERATION(gt, "gt", GtRule)
TARNIX_BINARY_OPERATION(ge, "ge", GeRule)
TARNIX_BINARY_OPERATION(logical_and, "logical_and", LogicalAndRule)
TARNIX_BINARY_OPERATION(logical_or, "logical_or", LogicalOrRule)
TARNIX_BINARY_OPERATION(logical_xor, "logical_xor", LogicalXorRule)
TARNIX_BINARY_OPERATION(bitwise_and, "bitwise_and", BitwiseAndRule)
TARNIX_BINARY_OPERATION(bitwise_or, "bitwise_or", BitwiseOrRule)
TARNIX_BINARY_OPERATION(bitwise_xor, "bitwise_xor", BitwiseXorRule)
TARNIX_BINARY_OPERATION(left_shift, "left_shift", LeftShiftRule)
TARNIX_BINARY_OPERATION(right_shift, "right_shift", RightShiftRule)

#undef TARNIX_BINARY_OPERATION

void kernel_pow_f32(std::span<const float> x, float exponent, std::span<float> out) {
  parallel_elementwise_map(x, out, PowRule{exponent});
}
Result<CoreArray> pow_method(const CoreArray& self, float exponent) {
  return elementwise_unary_method("pow", self, [exponent](std::span<const float> x, std::span<float> out) {
    kernel_pow_f32(x, exponent, out);
  });
}

void kernel_clip_f32(std::span<const float> x, float min_val, float max_val, std::span<float> out) {
  const bool low_nan = min_val != min_val;
  const bool high_nan = max_val != max_val;
  if (!low_nan && !high_nan) {
    parallel_elementwise_map(x, out, ClipRule<false, false>{min_val, max_val});
  } else if (!low_nan) {
    parallel_elementwise_map(x, out, ClipRule<false, true>{min_val, max_val});
  } else if (!high_nan) {
    parallel_elementwise_map(x, out, ClipRule<true, false>{min_val, max_val});
  } else {
    parallel_elementwise_map(x, out, ClipRule<true, true>{min_val, max_val});
  }
}
Result<CoreArray> clip_method(const CoreArray& self, float min_val, float max_val) {
  return elementwise_unary_method("clip", self, [min_val, max_val](std::span<const float> x, std::span<float> out) {
    kernel_clip_f32(x, min_val, max_val, out);
  });
}

}  // namespace tarnix
