// The rules of the two-operand element-wise operations and of pow and clip. Each rule maps
// single-precision operands to one single-precision result. powf and atan2f are
// the deterministic vector functions of vector_math.h (within 1 ulp, C99
// special values); fmodf, floorf and hypotf are the C library's, which are
// exact (hypotf correctly rounded). Comparisons and logical operations give
// 1.0 or +0.0. A rule that costs more per value than plain arithmetic states
// its cost (map.h: measured nanoseconds per value on one thread).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/base/saturate.h"
#include "core/kernels/elementwise/map.h"
#include "core/kernels/elementwise/vector_math_rules.h"

namespace tarnix::rules {

// The integer view's result back in single precision (nearest, ties to even).
inline float from_i32(std::int32_t v) { return static_cast<float>(v); }

// A NaN with its quiet bit set; sign and payload stay.
inline float quiet_nan(float nan) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(nan) | 0x00400000u); }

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
  static constexpr NsPerValue kCost{0.21};
  float operator()(float a, float b) const { return a / b; }
};
using PowerRule = VectorMathBinaryRule<&vmath::Table::pow_f32, 2.5>;
struct ModOpRule {
  static constexpr NsPerValue kCost{16};
  float operator()(float a, float b) const { return fmodf(a, b); }
};
// The quotient is rounded to single precision before the floor.
struct FloorDivRule {
  static constexpr NsPerValue kCost{1.55};
  float operator()(float a, float b) const { return floorf(a / b); }
};
struct HypotRule {
  static constexpr NsPerValue kCost{1.73};
  float operator()(float a, float b) const { return hypotf(a, b); }
};
// self is the ordinate, other the abscissa.
using Arctan2Rule = VectorMathBinaryRule<&vmath::Table::atan2_f32, 1.16>;
// a's bits with b's sign bit; for every a that is not NaN this is exactly
// abs(a) * signum(b). Written with bits because the product leaves a NaN a's
// sign to the compiler: folded into a sign copy at some optimisation levels,
// multiplied (keeping a's sign, quieting a signalling NaN) at others.
// When b is NaN the result is b made quiet (its sign and payload kept, the
// quiet bit set), whatever a is, so the bits never depend on where the array
// is split either.
struct CopysignRule {
  static constexpr NsPerValue kCost{0.18};
  float operator()(float a, float b) const {
    const std::uint32_t a_bits = std::bit_cast<std::uint32_t>(a);
    const std::uint32_t b_bits = std::bit_cast<std::uint32_t>(b);
    return b != b ? quiet_nan(b) : std::bit_cast<float>((a_bits & 0x7FFFFFFFu) | (b_bits & 0x80000000u));
  }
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
// The bitwise rules and shifts go through saturating integer conversions.
struct BitwiseAndRule {
  static constexpr NsPerValue kCost{1.1};
  float operator()(float a, float b) const { return from_i32(f32_to_i32_saturating(a) & f32_to_i32_saturating(b)); }
};
struct BitwiseOrRule {
  static constexpr NsPerValue kCost{1.1};
  float operator()(float a, float b) const { return from_i32(f32_to_i32_saturating(a) | f32_to_i32_saturating(b)); }
};
struct BitwiseXorRule {
  static constexpr NsPerValue kCost{1.1};
  float operator()(float a, float b) const { return from_i32(f32_to_i32_saturating(a) ^ f32_to_i32_saturating(b)); }
};
// The count is the low five bits of the integer view of b; bits shifted out of
// 32 are dropped.
struct LeftShiftRule {
  static constexpr NsPerValue kCost{3.0};
  float operator()(float a, float b) const {
    const auto bits = static_cast<std::uint32_t>(f32_to_i32_saturating(a));
    return from_i32(static_cast<std::int32_t>(bits << (f32_to_i32_saturating(b) & 31)));
  }
};
// Arithmetic: the sign bit fills in.
struct RightShiftRule {
  static constexpr NsPerValue kCost{3.0};
  float operator()(float a, float b) const {
    return from_i32(f32_to_i32_saturating(a) >> (f32_to_i32_saturating(b) & 31));
  }
};

// powf(x, exponent), the exponent shared by every element.
struct PowRule {
  static constexpr NsPerValue kCost{2.5};
  float exponent;
  float operator()(float x) const {
    float r;
    vmath::table().pow_f32(&x, &exponent, 0, &r, 1);
    return r;
  }
  void span(const float* x, float* out, std::size_t n) const { vmath::table().pow_f32(x, &exponent, 0, out, n); }
};

// A NaN bound sets no limit on its side; a NaN element becomes lo (or hi when
// the upper bound applies); on a tie the element stays as it is. The bounds are
// fixed for the call, so whether they are NaN is decided outside the loop.
template <bool kLowIsNan, bool kHighIsNan>
struct ClipRule {
  static constexpr NsPerValue kCost{0.19};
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

}  // namespace tarnix::rules
