// The rules of the one-operand element-wise operations. All arithmetic is single precision,
// each step rounded before the next uses it. The exponentials, logarithms,
// trigonometric and hyperbolic functions and their inverses and cbrt are the
// deterministic vector functions of vector_math.h (within 1 ulp of the exact
// value); the rounding functions and fmodf are the C library's exact ones, and
// square roots use the processor's correctly rounded instruction.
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
  float operator()(float x) const { return 1.0f / x; }
};
struct DegreesOpRule {
  float operator()(float x) const { return x * kDegreesPerRadian; }
};
struct RadiansOpRule {
  float operator()(float x) const { return x * kRadiansPerDegree; }
};

// A rule that is one call of a math library function.
template <float (*F)(float)>
struct LibmRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float x) const { return F(x); }
};
using FloorOpRule = LibmRule<floorf>;
using CeilOpRule = LibmRule<ceilf>;
using TruncOpRule = LibmRule<truncf>;
using RoundOpRule = LibmRule<roundf>;  // halves away from zero

using Exp2Rule = VectorMathRule<&vmath::Table::exp2_f32>;
using Log2Rule = VectorMathRule<&vmath::Table::log2_f32>;
using Log10Rule = VectorMathRule<&vmath::Table::log10_f32>;
using CosRule = VectorMathRule<&vmath::Table::cos_f32>;
using TanRule = VectorMathRule<&vmath::Table::tan_f32>;
using ArcsinRule = VectorMathRule<&vmath::Table::asin_f32>;
using ArccosRule = VectorMathRule<&vmath::Table::acos_f32>;
using ArctanRule = VectorMathRule<&vmath::Table::atan_f32>;
using SinhRule = VectorMathRule<&vmath::Table::sinh_f32>;
using CoshRule = VectorMathRule<&vmath::Table::cosh_f32>;
using TanhRule = VectorMathRule<&vmath::Table::tanh_f32>;
using CbrtRule = VectorMathRule<&vmath::Table::cbrt_f32>;
// e^x - 1 and log(1 + x) without forming e^x or 1 + x, so values near zero keep
// their digits: expm1(1e-10) and log1p(1e-10) are 1e-10, -0.0 stays -0.0.
// expm1 gives -1 at -inf; log1p gives -inf at -1 and NaN below it.
using Expm1Rule = VectorMathRule<&vmath::Table::expm1_f32>;
using Log1pRule = VectorMathRule<&vmath::Table::log1p_f32>;
// Signed zeros and infinities keep their sign; finite magnitudes up to the
// largest float give finite results (log|x| + log 2 for the largest).
using ArcsinhRule = VectorMathRule<&vmath::Table::asinh_f32>;
// The quiet NaN 0x7FC00000 below 1; 0.0 at 1; finite for every finite x.
using ArccoshRule = VectorMathRule<&vmath::Table::acosh_f32>;
// +-inf at +-1, NaN beyond, signed zeros kept.
using ArctanhRule = VectorMathRule<&vmath::Table::atanh_f32>;

// Nearest integer, halves to the even neighbour: roundf moves halves away from
// zero, so an odd result of a tie steps back toward zero.
struct RintRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float x) const {
    float r = roundf(x);
    if (std::fabs(x - r) == 0.5f && (f32_to_i32_saturating(r) & 1) != 0) r = r - signum_f32(x);
    return r;
  }
};

// +0.0 for both zeros and NaN.
struct SignOpRule {
  float operator()(float x) const { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }
};
struct LogicalNotRule {
  float operator()(float x) const { return truth(x == 0.0f); }
};
// fmodf keeps x's sign, so -4.0 (remainder -0.0) is even; NaN and the
// infinities give a NaN remainder: not even, odd.
struct IsEvenRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float x) const { return truth(fmodf(x, 2.0f) == 0.0f); }
};
struct IsOddRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float x) const { return truth(fmodf(x, 2.0f) != 0.0f); }
};
struct BitwiseNotRule {
  float operator()(float x) const { return static_cast<float>(~f32_to_i32_saturating(x)); }
};

// The four methods that accept every dtype: a single-precision rule for
// Float32 and a double-precision one for the other types.
struct SqrtRule {
  float operator()(float x) const { return std::sqrt(x); }
  double operator()(double x) const { return std::sqrt(x); }
};
using ExpRule = VectorMathRuleF64<&vmath::Table::exp_f32, &vmath::Table::exp_f64>;
using LogRule = VectorMathRuleF64<&vmath::Table::log_f32, &vmath::Table::log_f64>;
using SinRule = VectorMathRuleF64<&vmath::Table::sin_f32, &vmath::Table::sin_f64>;

}  // namespace tarnix::rules
