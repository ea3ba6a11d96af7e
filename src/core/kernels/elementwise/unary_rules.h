// The rules of the one-operand element-wise operations. All arithmetic is single precision,
// each step rounded before the next uses it. The exponentials, logarithms,
// trigonometric and hyperbolic functions and their inverses and cbrt are the
// deterministic vector functions of vector_math.h (within 1 ulp of the exact
// value); the rounding functions and fmodf are the C library's exact ones, and
// square roots use the processor's correctly rounded instruction. A rule that
// costs more per value than plain arithmetic states its cost (map.h: measured
// nanoseconds per value on one thread), which sets how finely it is split.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/base/saturate.h"
#include "core/kernels/elementwise/map.h"
#include "core/kernels/elementwise/vector_math_rules.h"

namespace tarnix::rules {

constexpr std::uint32_t kSignBit = 0x80000000u;
constexpr float kDegreesPerRadian = std::bit_cast<float>(0x42652EE1u);  // 180/pi in single precision
constexpr float kRadiansPerDegree = std::bit_cast<float>(0x3C8EFA35u);  // pi/180 in single precision

// Sign bit inverted; a NaN keeps its payload.
struct NegRule {
  float operator()(float x) const { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) ^ kSignBit); }
};
// Sign bit cleared; a NaN keeps its payload.
struct AbsRule {
  float operator()(float x) const { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) & ~kSignBit); }
};
struct SquareRule {
  float operator()(float x) const { return x * x; }
};
struct ReciprocalRule {
  static constexpr NsPerValue kCost{0.21};
  float operator()(float x) const { return 1.0f / x; }
};
struct DegreesOpRule {
  float operator()(float x) const { return x * kDegreesPerRadian; }
};
struct RadiansOpRule {
  float operator()(float x) const { return x * kRadiansPerDegree; }
};

// A rule that is one call of a math library function costing kNs per value.
template <float (*F)(float), double kNs>
struct LibmRule {
  static constexpr NsPerValue kCost{kNs};
  float operator()(float x) const { return F(x); }
};
using FloorOpRule = LibmRule<floorf, 1.1>;
using CeilOpRule = LibmRule<ceilf, 1.05>;
using TruncOpRule = LibmRule<truncf, 0.75>;
using RoundOpRule = LibmRule<roundf, 2.8>;  // halves away from zero

using Exp2Rule = VectorMathRule<&vmath::Table::exp2_f32, 0.24>;
using Log2Rule = VectorMathRule<&vmath::Table::log2_f32, 0.59>;
using Log10Rule = VectorMathRule<&vmath::Table::log10_f32, 0.57>;
using CosRule = VectorMathRule<&vmath::Table::cos_f32, 0.66>;
using TanRule = VectorMathRule<&vmath::Table::tan_f32, 0.91>;
using ArcsinRule = VectorMathRule<&vmath::Table::asin_f32, 0.66>;
using ArccosRule = VectorMathRule<&vmath::Table::acos_f32, 0.81>;
using ArctanRule = VectorMathRule<&vmath::Table::atan_f32, 0.83>;
using SinhRule = VectorMathRule<&vmath::Table::sinh_f32, 1.7>;
using CoshRule = VectorMathRule<&vmath::Table::cosh_f32, 1.7>;
using TanhRule = VectorMathRule<&vmath::Table::tanh_f32, 1.45>;
using CbrtRule = VectorMathRule<&vmath::Table::cbrt_f32, 1.39>;
// e^x - 1 and log(1 + x) without forming e^x or 1 + x, so values near zero keep
// their digits: expm1(1e-10) and log1p(1e-10) are 1e-10, -0.0 stays -0.0.
// expm1 gives -1 at -inf; log1p gives -inf at -1 and NaN below it.
using Expm1Rule = VectorMathRule<&vmath::Table::expm1_f32, 1.07>;
using Log1pRule = VectorMathRule<&vmath::Table::log1p_f32, 1.55>;
// Signed zeros and infinities keep their sign; finite magnitudes up to the
// largest float give finite results (log|x| + log 2 for the largest).
using ArcsinhRule = VectorMathRule<&vmath::Table::asinh_f32, 3.2>;
// The quiet NaN 0x7FC00000 below 1; 0.0 at 1; finite for every finite x.
using ArccoshRule = VectorMathRule<&vmath::Table::acosh_f32, 2.9>;
// +-inf at +-1, NaN beyond, signed zeros kept.
using ArctanhRule = VectorMathRule<&vmath::Table::atanh_f32, 1.25>;

// Nearest integer, halves to the even neighbour: roundf moves halves away from
// zero, so an odd result of a tie steps back toward zero.
struct RintRule {
  static constexpr NsPerValue kCost{3.1};
  float operator()(float x) const {
    float r = roundf(x);
    if (std::fabs(x - r) == 0.5f && (f32_to_i32_saturating(r) & 1) != 0) r = r - signum_f32(x);
    return r;
  }
};

// +0.0 for both zeros and NaN.
struct SignOpRule {
  static constexpr NsPerValue kCost{0.19};
  float operator()(float x) const { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }
};
struct LogicalNotRule {
  float operator()(float x) const { return truth(x == 0.0f); }
};
// fmodf keeps x's sign, so -4.0 (remainder -0.0) is even; NaN and the
// infinities give a NaN remainder: not even, odd.
struct IsEvenRule {
  static constexpr NsPerValue kCost{16};
  float operator()(float x) const { return truth(fmodf(x, 2.0f) == 0.0f); }
};
struct IsOddRule {
  static constexpr NsPerValue kCost{16};
  float operator()(float x) const { return truth(fmodf(x, 2.0f) != 0.0f); }
};
struct BitwiseNotRule {
  static constexpr NsPerValue kCost{1.4};
  float operator()(float x) const { return static_cast<float>(~f32_to_i32_saturating(x)); }
};

// The four methods that accept every dtype: a single-precision rule for
// Float32 and a double-precision one for the other types. Their costs per
// value are for Float32, Float64, Int32, Int64 and Bool arrays; the integer and
// truth types go through the double rule one value at a time.
struct SqrtRule {
  static constexpr NsPerValue kCost{.f32 = 0.21, .f64 = 0.83, .i32 = 1.5, .i64 = 1.9, .boolean = 0.023};
  float operator()(float x) const { return std::sqrt(x); }
  double operator()(double x) const { return std::sqrt(x); }
};
using ExpRule = VectorMathRuleF64<&vmath::Table::exp_f32, &vmath::Table::exp_f64,
                                  NsPerValue{.f32 = 0.27, .f64 = 0.79, .i32 = 7.2, .i64 = 7.2, .boolean = 6.5}>;
using LogRule = VectorMathRuleF64<&vmath::Table::log_f32, &vmath::Table::log_f64,
                                  NsPerValue{.f32 = 0.55, .f64 = 1.25, .i32 = 13, .i64 = 13, .boolean = 11}>;
using SinRule = VectorMathRuleF64<&vmath::Table::sin_f32, &vmath::Table::sin_f64,
                                  NsPerValue{.f32 = 0.5, .f64 = 1.08, .i32 = 9.5, .i64 = 9.5, .boolean = 8.6}>;

}  // namespace tarnix::rules
