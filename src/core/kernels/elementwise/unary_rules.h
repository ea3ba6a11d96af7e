// The rules of the one-operand element-wise operations. All arithmetic is single precision,
// each step rounded before the next uses it; the named math functions are the C
// library's single-precision ones (square roots use the processor's correctly
// rounded instruction).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/base/saturate.h"
#include "core/kernels/elementwise/map.h"

namespace tarnix::rules {

constexpr std::uint32_t kSignBit = 0x80000000u;
constexpr float kDegreesPerRadian = std::bit_cast<float>(0x42652EE1u);  // 180/pi in single precision
constexpr float kRadiansPerDegree = std::bit_cast<float>(0x3C8EFA35u);  // pi/180 in single precision
constexpr float kLn2 = 0.693147182f;
constexpr float kTwoPow127 = 1.70141183e38f;

inline float with_sign_of(float magnitude, float sign_source) {
  return std::bit_cast<float>((std::bit_cast<std::uint32_t>(magnitude) & ~kSignBit) |
                              (std::bit_cast<std::uint32_t>(sign_source) & kSignBit));
}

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
using Exp2Rule = LibmRule<exp2f>;
using Log2Rule = LibmRule<log2f>;
using Log10Rule = LibmRule<log10f>;
using CosRule = LibmRule<cosf>;
using TanRule = LibmRule<tanf>;
using ArcsinRule = LibmRule<asinf>;
using ArccosRule = LibmRule<acosf>;
using ArctanRule = LibmRule<atanf>;
using SinhRule = LibmRule<sinhf>;
using CoshRule = LibmRule<coshf>;
using TanhRule = LibmRule<tanhf>;
using CbrtRule = LibmRule<cbrtf>;
using FloorOpRule = LibmRule<floorf>;
using CeilOpRule = LibmRule<ceilf>;
using TruncOpRule = LibmRule<truncf>;
using RoundOpRule = LibmRule<roundf>;  // halves away from zero

struct Expm1Rule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float x) const { return expf(x) - 1.0f; }
};
// The sum is rounded to single precision before the logarithm.
struct Log1pRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float x) const { return logf(x + 1.0f); }
};

// For a finite |x| of 2^127 or more, a + a / (h + i) would overflow to
// infinity; there the result is log|x| + log 2 instead.
struct ArcsinhRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float x) const {
    const float a = std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) & ~kSignBit);
    if (a >= kTwoPow127 && a != INFINITY) return with_sign_of(logf(a) + kLn2, x);
    const float i = 1.0f / a;
    const float h = hypotf(1.0f, i);
    const float t = a + a / (h + i);
    return with_sign_of(log1pf(t), x);
  }
};

// NaN below 1; for a finite x of 2^127 or more, where x + p would overflow,
// log x + log 2.
struct ArccoshRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float x) const {
    if (x < 1.0f) return std::bit_cast<float>(0x7FC00000u);
    if (x >= kTwoPow127 && x != INFINITY) return logf(x) + kLn2;
    const float p = std::sqrt(x - 1.0f) * std::sqrt(x + 1.0f);
    return logf(x + p);
  }
};

struct ArctanhRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float x) const {
    const float q = (x + x) / (1.0f - x);
    return 0.5f * log1pf(q);
  }
};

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
struct ExpRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float x) const { return expf(x); }
  double operator()(double x) const { return std::exp(x); }
};
struct LogRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float x) const { return logf(x); }
  double operator()(double x) const { return std::log(x); }
};
struct SinRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float x) const { return sinf(x); }
  double operator()(double x) const { return std::sin(x); }
};

}  // namespace tarnix::rules
