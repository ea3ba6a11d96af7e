// The one-operand element-wise operations. All arithmetic is single precision,
// each step rounded before the next uses it; the named math functions are the C
// library's single-precision ones (square roots use the processor's correctly
// rounded instruction).
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/ops/convert.h"
#include "core/ops/elementwise.h"
#include "core/ops/elementwise_methods.h"

namespace tarnix {
namespace {

// Boolean results are stored as 1.0 or 0.0 Float32 values.
constexpr float truth(bool t) { return t ? 1.0f : 0.0f; }

// The single-precision sign bit: masking it off gives |x| and flipping it negates, for NaN and
// both zeros alike.
constexpr std::uint32_t kSignBit = 0x80000000u;
constexpr float kDegreesPerRadian = std::bit_cast<float>(0x42652EE1u);  // 180/pi in single precision
constexpr float kRadiansPerDegree = std::bit_cast<float>(0x3C8EFA35u);  // pi/180 in single precision
constexpr float kLn2 = 0.693147182f;
// The threshold of the large-argument paths in ArcsinhRule and ArccoshRule, where 2x would exceed
// the largest finite float.
constexpr float kTwoPow127 = 1.70141183e38f;

// Takes the magnitude bits of the first argument and the sign bit of the second, so ArcsinhRule
// can work on |x| and put x's sign back, -0.0 included.
inline float with_sign_of(float magnitude, float sign_source) {
  return std::bit_cast<float>((std::bit_cast<std::uint32_t>(magnitude) & ~kSignBit) |
                              (std::bit_cast<std::uint32_t>(sign_source) & kSignBit));
}

// Sign bit inverted; a NaN keeps its payload.
struct NegRule {
  // Negation by bit flip: +0.0 becomes -0.0, where 0.0f - x would give +0.0.
  float operator()(float x) const { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) ^ kSignBit); }
};
// Sign bit cleared; a NaN keeps its payload.
struct AbsRule {
  float operator()(float x) const { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) & ~kSignBit); }
};
struct SquareRule {
  // One rounded multiply: -0.0 squares to +0.0, and any |x| above about 1.8e19 gives +inf.
  float operator()(float x) const { return x * x; }
};
struct ReciprocalRule {
  // IEEE division: +0.0 gives +inf, -0.0 gives -inf, and the infinities give zeros of their own
  // sign.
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
  // LibmRule and the other rules that call a math library function declare kGrain = kLibmGrain;
  // the single-instruction rules, SqrtRule among them, declare none.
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
  // expf and the subtraction each round once; at x = -0.0 the result is 1 - 1 = +0.0.
  float operator()(float x) const { return expf(x) - 1.0f; }
};
// The sum is rounded to single precision before the logarithm.
struct Log1pRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  // At x = -1 the sum is 0 and the result -inf; below -1 the logarithm of a negative sum gives
  // NaN.
  float operator()(float x) const { return logf(x + 1.0f); }
};

// For a finite |x| of 2^127 or more, a + a / (h + i) would overflow to
// infinity; there the result is log|x| + log 2 instead.
struct ArcsinhRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float x) const {
    // |x| by clearing the sign bit; everything below works on a, and with_sign_of restores x's
    // sign at the end.
    const float a = std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) & ~kSignBit);
    if (a >= kTwoPow127 && a != INFINITY) return with_sign_of(logf(a) + kLn2, x);
    // Here h + i = (sqrt(a^2 + 1) + 1) / a, so a / (h + i) = sqrt(a^2 + 1) - 1 and log1p(t) =
    // log(a + sqrt(a^2 + 1)) without squaring a. For a = 1: i = 1, h is about 1.41421, t is about
    // 1.41421, and the result is about 0.88137.
    const float i = 1.0f / a;
    // At a = 0, i and h are +inf, a / (h + i) is 0, so t = 0 and the result is a zero with x's
    // sign; at a = +inf, i = 0, h = 1 and t = +inf.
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
    // Comparisons with NaN are false, so a NaN input skips both branches and reaches logf as NaN.
    if (x < 1.0f) return std::bit_cast<float>(0x7FC00000u);
    // log x + log 2 = log 2x, which is what log(x + p) approaches once p is close to x.
    if (x >= kTwoPow127 && x != INFINITY) return logf(x) + kLn2;
    // Two square roots in place of sqrt(x*x - 1) keep x*x from overflowing for x above about
    // 1.8e19; at x = 1, p = 0 and the result is log 1 = 0.
    const float p = std::sqrt(x - 1.0f) * std::sqrt(x + 1.0f);
    return logf(x + p);
  }
};

struct ArctanhRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  float operator()(float x) const {
    // Uses atanh x = 0.5 * log((1 + x) / (1 - x)) = 0.5 * log1p(2x / (1 - x)). For 0.5: q = 1 /
    // 0.5 = 2, and the result is 0.5 * log 3, about 0.5493. x = 1 gives q = +inf and +inf; x = -1
    // gives q = -1 and -inf; any |x| above 1 gives q below -1 and NaN.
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
    // Ties exist only below 2^23 in magnitude, where every r converts to int32 exactly, so the
    // saturating conversion never changes the parity test. For 2.5, roundf gives 3, which is odd
    // and 0.5 away, so r becomes 2; for 3.5 it gives 4, which is even and stays.
    if (std::fabs(x - r) == 0.5f && (f32_to_i32_saturating(r) & 1) != 0) r = r - signum_f32(x);
    return r;
  }
};

// +0.0 for both zeros and NaN.
struct SignOpRule {
  float operator()(float x) const { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }
};
struct LogicalNotRule {
  // Both zeros give 1.0; every other value, NaN and the infinities included, gives 0.0.
  float operator()(float x) const { return truth(x == 0.0f); }
};
// fmodf keeps x's sign, so -4.0 (remainder -0.0) is even; NaN and the
// infinities give a NaN remainder: not even, odd.
struct IsEvenRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  // For 6.0 the remainder is +0.0 and the result 1.0; for 3.0 the remainder is 1.0 and the result
  // 0.0.
  float operator()(float x) const { return truth(fmodf(x, 2.0f) == 0.0f); }
};
struct IsOddRule {
  static constexpr std::size_t kGrain = kLibmGrain;
  // The exact complement of IsEvenRule for every input, NaN included, since != is true wherever ==
  // is false.
  float operator()(float x) const { return truth(fmodf(x, 2.0f) != 0.0f); }
};
struct BitwiseNotRule {
  // For 5.0 the integer is 5 and ~5 = -6, stored as -6.0; since ~i = -i - 1, the result is exact
  // while its magnitude stays within 2^24.
  float operator()(float x) const { return static_cast<float>(~f32_to_i32_saturating(x)); }
};

// The four methods that accept every dtype: a single-precision rule for
// Float32 and a double-precision one for the other types.
struct SqrtRule {
  // The float overload rounds once to single precision and the double overload once to double,
  // with no narrowing in between.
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

}  // namespace

// Each pair below is built alike: the kernel maps its rule over x into out through
// parallel_elementwise_map, and the method hands that kernel, with its public name, to
// elementwise_unary_method.
void kernel_neg_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, NegRule{}); }
Result<CoreArray> neg_method(const CoreArray& self) { return elementwise_unary_method("neg", self, kernel_neg_f32); }

void kernel_abs_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, AbsRule{}); }
Result<CoreArray> abs_method(const CoreArray& self) { return elementwise_unary_method("abs", self, kernel_abs_f32); }

void kernel_square_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, SquareRule{}); }
Result<CoreArray> square_method(const CoreArray& self) { return elementwise_unary_method("square", self, kernel_square_f32); }

void kernel_reciprocal_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, ReciprocalRule{}); }
Result<CoreArray> reciprocal_method(const CoreArray& self) { return elementwise_unary_method("reciprocal", self, kernel_reciprocal_f32); }

// The public names drop the _op suffix of the C++ names: degrees, radians, floor, ceil, trunc,
// round and sign.
void kernel_degrees_op_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, DegreesOpRule{}); }
Result<CoreArray> degrees_op_method(const CoreArray& self) { return elementwise_unary_method("degrees", self, kernel_degrees_op_f32); }

void kernel_radians_op_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, RadiansOpRule{}); }
Result<CoreArray> radians_op_method(const CoreArray& self) { return elementwise_unary_method("radians", self, kernel_radians_op_f32); }

void kernel_exp2_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, Exp2Rule{}); }
Result<CoreArray> exp2_method(const CoreArray& self) { return elementwise_unary_method("exp2", self, kernel_exp2_f32); }

void kernel_expm1_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, Expm1Rule{}); }
Result<CoreArray> expm1_method(const CoreArray& self) { return elementwise_unary_method("expm1", self, kernel_expm1_f32); }

void kernel_log2_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, Log2Rule{}); }
Result<CoreArray> log2_method(const CoreArray& self) { return elementwise_unary_method("log2", self, kernel_log2_f32); }

void kernel_log10_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, Log10Rule{}); }
Result<CoreArray> log10_method(const CoreArray& self) { return elementwise_unary_method("log10", self, kernel_log10_f32); }

void kernel_log1p_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, Log1pRule{}); }
Result<CoreArray> log1p_method(const CoreArray& self) { return elementwise_unary_method("log1p", self, kernel_log1p_f32); }

void kernel_cos_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, CosRule{}); }
Result<CoreArray> cos_method(const CoreArray& self) { return elementwise_unary_method("cos", self, kernel_cos_f32); }

void kernel_tan_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, TanRule{}); }
Result<CoreArray> tan_method(const CoreArray& self) { return elementwise_unary_method("tan", self, kernel_tan_f32); }

void kernel_arcsin_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, ArcsinRule{}); }
Result<CoreArray> arcsin_method(const CoreArray& self) { return elementwise_unary_method("arcsin", self, kernel_arcsin_f32); }

void kernel_arccos_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, ArccosRule{}); }
Result<CoreArray> arccos_method(const CoreArray& self) { return elementwise_unary_method("arccos", self, kernel_arccos_f32); }

void kernel_arctan_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, ArctanRule{}); }
Result<CoreArray> arctan_method(const CoreArray& self) { return elementwise_unary_method("arctan", self, kernel_arctan_f32); }

void kernel_sinh_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, SinhRule{}); }
Result<CoreArray> sinh_method(const CoreArray& self) { return elementwise_unary_method("sinh", self, kernel_sinh_f32); }

void kernel_cosh_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, CoshRule{}); }
Result<CoreArray> cosh_method(const CoreArray& self) { return elementwise_unary_method("cosh", self, kernel_cosh_f32); }

void kernel_tanh_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, TanhRule{}); }
Result<CoreArray> tanh_method(const CoreArray& self) { return elementwise_unary_method("tanh", self, kernel_tanh_f32); }

// arcsinh(-1.0) works on a = 1.0 and returns about -0.88137 once the sign is copied back.
void kernel_arcsinh_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, ArcsinhRule{}); }
Result<CoreArray> arcsinh_method(const CoreArray& self) { return elementwise_unary_method("arcsinh", self, kernel_arcsinh_f32); }

// arccosh(0.5) falls below 1 and returns the NaN constant without calling logf.
void kernel_arccosh_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, ArccoshRule{}); }
Result<CoreArray> arccosh_method(const CoreArray& self) { return elementwise_unary_method("arccosh", self, kernel_arccosh_f32); }

void kernel_arctanh_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, ArctanhRule{}); }
Result<CoreArray> arctanh_method(const CoreArray& self) { return elementwise_unary_method("arctanh", self, kernel_arctanh_f32); }

void kernel_cbrt_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, CbrtRule{}); }
Result<CoreArray> cbrt_method(const CoreArray& self) { return elementwise_unary_method("cbrt", self, kernel_cbrt_f32); }

// floorf keeps the sign of zero, so floor(-0.5) is -0.0.
void kernel_floor_op_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, FloorOpRule{}); }
Result<CoreArray> floor_op_method(const CoreArray& self) { return elementwise_unary_method("floor", self, kernel_floor_op_f32); }

void kernel_ceil_op_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, CeilOpRule{}); }
Result<CoreArray> ceil_op_method(const CoreArray& self) { return elementwise_unary_method("ceil", self, kernel_ceil_op_f32); }

void kernel_trunc_op_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, TruncOpRule{}); }
Result<CoreArray> trunc_op_method(const CoreArray& self) { return elementwise_unary_method("trunc", self, kernel_trunc_op_f32); }

// round(2.5) is 3.0 and round(-2.5) is -3.0, where rint gives 2.0 and -2.0.
void kernel_round_op_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, RoundOpRule{}); }
Result<CoreArray> round_op_method(const CoreArray& self) { return elementwise_unary_method("round", self, kernel_round_op_f32); }

void kernel_rint_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, RintRule{}); }
Result<CoreArray> rint_method(const CoreArray& self) { return elementwise_unary_method("rint", self, kernel_rint_f32); }

void kernel_sign_op_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, SignOpRule{}); }
Result<CoreArray> sign_op_method(const CoreArray& self) { return elementwise_unary_method("sign", self, kernel_sign_op_f32); }

void kernel_logical_not_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, LogicalNotRule{}); }
Result<CoreArray> logical_not_method(const CoreArray& self) { return elementwise_unary_method("logical_not", self, kernel_logical_not_f32); }

// is_even(1e30) is 1.0, because every float of 2^24 or more is an even integer.
void kernel_is_even_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, IsEvenRule{}); }
Result<CoreArray> is_even_method(const CoreArray& self) { return elementwise_unary_method("is_even", self, kernel_is_even_f32); }

void kernel_is_odd_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, IsOddRule{}); }
Result<CoreArray> is_odd_method(const CoreArray& self) { return elementwise_unary_method("is_odd", self, kernel_is_odd_f32); }

void kernel_bitwise_not_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, BitwiseNotRule{}); }
Result<CoreArray> bitwise_not_method(const CoreArray& self) { return elementwise_unary_method("bitwise_not", self, kernel_bitwise_not_f32); }
// The four methods from here on go through elementwise_unary_in_arena, which is given both the
// two-overload rule and the Float32 kernel.
void kernel_sqrt_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, SqrtRule{}); }
Result<CoreArray> sqrt_method(const CoreArray& self) { return elementwise_unary_in_arena(self, SqrtRule{}, kernel_sqrt_f32); }

void kernel_exp_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, ExpRule{}); }
// exp(-inf) is +0.0 and exp(+inf) is +inf; Float32 results overflow to +inf above about 88.72.
Result<CoreArray> exp_method(const CoreArray& self) { return elementwise_unary_in_arena(self, ExpRule{}, kernel_exp_f32); }

void kernel_log_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, LogRule{}); }
// log(0.0) and log(-0.0) are -inf, and a negative input gives NaN, for logf and std::log alike.
Result<CoreArray> log_method(const CoreArray& self) { return elementwise_unary_in_arena(self, LogRule{}, kernel_log_f32); }

void kernel_sin_f32(std::span<const float> x, std::span<float> out) { parallel_elementwise_map(x, out, SinRule{}); }
// sin of +inf, -inf or NaN gives NaN.
Result<CoreArray> sin_method(const CoreArray& self) { return elementwise_unary_in_arena(self, SinRule{}, kernel_sin_f32); }

}  // namespace tarnix
