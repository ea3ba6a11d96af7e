// The loops behind the tables of vector_math.h, written once for every path:
// full vectors through the family's vector function, the tail through its
// scalar function, then the mending of the values the library gets wrong. Only
// the per-ISA files include this header; everything in it has internal linkage,
// so code built for one ISA is never shared with a file built for another.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/kernels/elementwise/vector_math.h"

namespace tarnix::vmath {
namespace {

// The ISA's vectors. V provides F (float vector), D (double vector), kF and kD
// (lanes), loadf/storef/setf and loadd/stored.

template <class V, class Vec, class One>
void unary_run(const float* x, float* out, std::size_t n, Vec vec, One one) {
  std::size_t i = 0;
  for (; i + V::kF <= n; i += V::kF) V::storef(out + i, vec(V::loadf(x + i)));
  for (; i < n; ++i) out[i] = one(x[i]);
}

template <class V, class Vec, class One>
void unary_run(const double* x, double* out, std::size_t n, Vec vec, One one) {
  std::size_t i = 0;
  for (; i + V::kD <= n; i += V::kD) V::stored(out + i, vec(V::loadd(x + i)));
  for (; i < n; ++i) out[i] = one(x[i]);
}

template <class V, class Vec, class One>
void binary_run(const float* a, const float* b, std::size_t b_step, float* out, std::size_t n, Vec vec, One one) {
  std::size_t i = 0;
  if (b_step == 0) {
    const auto vb = V::setf(*b);
    for (; i + V::kF <= n; i += V::kF) V::storef(out + i, vec(V::loadf(a + i), vb));
    for (; i < n; ++i) out[i] = one(a[i], *b);
    return;
  }
  for (; i + V::kF <= n; i += V::kF) V::storef(out + i, vec(V::loadf(a + i), V::loadf(b + i)));
  for (; i < n; ++i) out[i] = one(a[i], b[i]);
}

// ---- mending: S provides the family's scalar double exp and log ------------

constexpr std::uint32_t kSign = 0x80000000u;
constexpr double kLn2 = 0.69314718055994530942;
// From here on asinh x and acosh x equal log 2x to far below half an ulp.
constexpr float kLogTwiceFrom = 0x1p60f;
// From here on log1p x equals log x to far below half an ulp.
constexpr float kLogFrom = 0x1p64f;
// sinh and cosh are e^|x| / 2 to far below half an ulp from here on.
constexpr float kHalfExpFrom = 88.0f;
constexpr float kFloatMax = 0x1.fffffep127f;

inline float magnitude(float x) { return std::bit_cast<float>(std::bit_cast<std::uint32_t>(x) & ~kSign); }
inline float signed_like(float m, float x) {
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(m) | (std::bit_cast<std::uint32_t>(x) & kSign));
}

template <class S>
struct Mend {
  // The library overflows from |x| = 89 on, short of the true limit near 89.4.
  static void sinh(const float* x, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const float a = magnitude(x[i]);
      if (a > kHalfExpFrom && a <= kFloatMax) out[i] = signed_like(static_cast<float>(S::exp(a) * 0.5), x[i]);
    }
  }
  static void cosh(const float* x, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const float a = magnitude(x[i]);
      if (a > kHalfExpFrom && a <= kFloatMax) out[i] = static_cast<float>(S::exp(a) * 0.5);
    }
  }
  // The library gives infinity from |x| near 1.8e19 on, and +0.0 for the
  // smallest negative subnormal (whose asinh rounds to x itself).
  static void asinh(const float* x, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const float a = magnitude(x[i]);
      if (a > kLogTwiceFrom && a <= kFloatMax) out[i] = signed_like(static_cast<float>(S::log(a) + kLn2), x[i]);
      if (out[i] == 0.0f) out[i] = x[i];
    }
  }
  // Below 1 the quiet NaN 0x7FC00000; large values as for asinh.
  static void acosh(const float* x, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const float v = x[i];
      if (v < 1.0f) out[i] = std::bit_cast<float>(0x7FC00000u);
      if (v > kLogTwiceFrom && v <= kFloatMax) out[i] = static_cast<float>(S::log(v) + kLn2);
    }
  }
  // The AVX-512 logarithms give NaN results other bits than the narrower
  // variants do; every NaN result is the quiet NaN 0x7FC00000.
  static void canonical_nan(float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (out[i] != out[i]) out[i] = std::bit_cast<float>(0x7FC00000u);
    }
  }
  static void canonical_nan(double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (out[i] != out[i]) out[i] = std::bit_cast<double>(std::uint64_t{0x7FF8000000000000u});
    }
  }
  // The library gives infinity above 1e38, and +0.0 for the smallest
  // negative subnormal (whose log1p rounds to x itself).
  static void log1p(const float* x, float* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const float v = x[i];
      if (v > kLogFrom && v <= kFloatMax) out[i] = static_cast<float>(S::log(v));
      if (out[i] == 0.0f) out[i] = v;
    }
  }
};

// The table of one path. V: the ISA's vectors; F: the family's functions, with
// F::name_v (vector) and F::name_1 (scalar) for every function, and F::exp_1d /
// F::log_1d for the mending.
template <class V, class F>
struct Runs {
  struct Scalars {
    static double exp(double x) { return F::exp_1d(x); }
    static double log(double x) { return F::log_1d(x); }
  };
  using M = Mend<Scalars>;

#define TARNIX_VMATH_RUN_F32(name)                                 \
  static void name##_f32(const float* x, float* out, std::size_t n) { \
    unary_run<V>(x, out, n, F::name##_v, F::name##_1);                 \
    mend_##name(x, out, n);                                            \
  }
#define TARNIX_VMATH_RUN_F32_2(name)                                                                       \
  static void name##_f32(const float* a, const float* b, std::size_t b_step, float* out, std::size_t n) { \
    binary_run<V>(a, b, b_step, out, n, F::name##_v, F::name##_1);                                         \
  }
#define TARNIX_VMATH_RUN_F64(name)                                    \
  static void name##_f64(const double* x, double* out, std::size_t n) { \
    unary_run<V>(x, out, n, F::name##_vd, F::name##_1d);                  \
    mend_##name(x, out, n);                                               \
  }

  // Functions without mending.
#define TARNIX_VMATH_NO_MEND(name) \
  static void mend_##name(const float*, float*, std::size_t) {}
  TARNIX_VMATH_NO_MEND(exp) TARNIX_VMATH_NO_MEND(sin) TARNIX_VMATH_NO_MEND(cos) TARNIX_VMATH_NO_MEND(tan)
  TARNIX_VMATH_NO_MEND(asin) TARNIX_VMATH_NO_MEND(acos) TARNIX_VMATH_NO_MEND(atan) TARNIX_VMATH_NO_MEND(tanh)
  TARNIX_VMATH_NO_MEND(atanh) TARNIX_VMATH_NO_MEND(cbrt) TARNIX_VMATH_NO_MEND(exp2) TARNIX_VMATH_NO_MEND(expm1)
#undef TARNIX_VMATH_NO_MEND
  static void mend_log(const float*, float* out, std::size_t n) { M::canonical_nan(out, n); }
  static void mend_log2(const float*, float* out, std::size_t n) { M::canonical_nan(out, n); }
  static void mend_log10(const float*, float* out, std::size_t n) { M::canonical_nan(out, n); }
  static void mend_exp(const double*, double*, std::size_t) {}
  static void mend_sin(const double*, double*, std::size_t) {}
  static void mend_log(const double*, double* out, std::size_t n) { M::canonical_nan(out, n); }
  static void mend_sinh(const float* x, float* out, std::size_t n) { M::sinh(x, out, n); }
  static void mend_cosh(const float* x, float* out, std::size_t n) { M::cosh(x, out, n); }
  static void mend_asinh(const float* x, float* out, std::size_t n) { M::asinh(x, out, n); }
  static void mend_acosh(const float* x, float* out, std::size_t n) { M::acosh(x, out, n); }
  static void mend_log1p(const float* x, float* out, std::size_t n) { M::log1p(x, out, n); }

  TARNIX_VMATH_F32_UNARY(TARNIX_VMATH_RUN_F32)
  TARNIX_VMATH_F32_BINARY(TARNIX_VMATH_RUN_F32_2)
  TARNIX_VMATH_F64_UNARY(TARNIX_VMATH_RUN_F64)
#undef TARNIX_VMATH_RUN_F32
#undef TARNIX_VMATH_RUN_F32_2
#undef TARNIX_VMATH_RUN_F64

  static Table table() {
    Table t{};
#define TARNIX_VMATH_SET_F32(name) t.name##_f32 = &name##_f32;
#define TARNIX_VMATH_SET_F64(name) t.name##_f64 = &name##_f64;
    TARNIX_VMATH_F32_UNARY(TARNIX_VMATH_SET_F32)
    TARNIX_VMATH_F32_BINARY(TARNIX_VMATH_SET_F32)
    TARNIX_VMATH_F64_UNARY(TARNIX_VMATH_SET_F64)
#undef TARNIX_VMATH_SET_F32
#undef TARNIX_VMATH_SET_F64
    return t;
  }
};

// A family's functions under the names Runs uses: SLEEF names every variant
// separately, so each path file defines TARNIX_VMATH_VF/SF/VD/SD(name) to give
// the vector and scalar, single and double function of `name`.
#define TARNIX_VMATH_FAMILY_MEMBER_F32(name) \
  static auto name##_v(VecF x) { return TARNIX_VMATH_VF(name)(x); } \
  static float name##_1(float x) { return TARNIX_VMATH_SF(name)(x); }
#define TARNIX_VMATH_FAMILY_MEMBER_F32_2(name) \
  static auto name##_v(VecF a, VecF b) { return TARNIX_VMATH_VF(name)(a, b); } \
  static float name##_1(float a, float b) { return TARNIX_VMATH_SF(name)(a, b); }
#define TARNIX_VMATH_FAMILY_MEMBER_F64(name) \
  static auto name##_vd(VecD x) { return TARNIX_VMATH_VD(name)(x); } \
  static double name##_1d(double x) { return TARNIX_VMATH_SD(name)(x); }
// struct Name { name_v, name_1, name_vd, name_1d for every function }, from
// the four naming macros TARNIX_VMATH_VF/SF/VD/SD defined where it is used.
#define TARNIX_VMATH_FAMILY(Name, VecFType, VecDType)          \
  struct Name {                                                \
    using VecF = VecFType;                                     \
    using VecD = VecDType;                                     \
    TARNIX_VMATH_F32_UNARY(TARNIX_VMATH_FAMILY_MEMBER_F32)     \
    TARNIX_VMATH_F32_BINARY(TARNIX_VMATH_FAMILY_MEMBER_F32_2)  \
    TARNIX_VMATH_F64_UNARY(TARNIX_VMATH_FAMILY_MEMBER_F64)     \
  };

}  // namespace
}  // namespace tarnix::vmath
