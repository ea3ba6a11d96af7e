// Checks the vector math functions (core/kernels/elementwise/vector_math.h)
// over a set of inputs: every path this processor has must give the same bits,
// every result must lie within 1 ulp of the double-precision reference rounded
// to single precision, and NaN, the infinities and the signed zeros must be
// exactly the reference's. The full audit (every float) and the sampled test
// share it.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/kernels/elementwise/vector_math.h"

namespace tarnix::audit {

struct UnaryF32Function {
  const char* name;
  vmath::UnaryF32 vmath::Table::*f;
  double (*reference)(double);
};

struct BinaryF32Function {
  const char* name;
  vmath::BinaryF32 vmath::Table::*f;
  double (*reference)(double, double);
};

inline const std::vector<UnaryF32Function>& unary_f32_functions() {
  static const std::vector<UnaryF32Function> list = {
#define TARNIX_AUDIT_UNARY(name) {#name, &vmath::Table::name##_f32, [](double x) { return std::name(x); }},
      TARNIX_VMATH_F32_UNARY(TARNIX_AUDIT_UNARY)
#undef TARNIX_AUDIT_UNARY
  };
  return list;
}

inline const std::vector<BinaryF32Function>& binary_f32_functions() {
  static const std::vector<BinaryF32Function> list = {
#define TARNIX_AUDIT_BINARY(name) {#name, &vmath::Table::name##_f32, [](double a, double b) { return std::name(a, b); }},
      TARNIX_VMATH_F32_BINARY(TARNIX_AUDIT_BINARY)
#undef TARNIX_AUDIT_BINARY
  };
  return list;
}

struct UnaryF64Function {
  const char* name;
  vmath::UnaryF64 vmath::Table::*f;
  long double (*reference)(long double);
};

inline const std::vector<UnaryF64Function>& unary_f64_functions() {
  static const std::vector<UnaryF64Function> list = {
#define TARNIX_AUDIT_F64(name) {#name, &vmath::Table::name##_f64, [](long double x) { return std::name(x); }},
      TARNIX_VMATH_F64_UNARY(TARNIX_AUDIT_F64)
#undef TARNIX_AUDIT_F64
  };
  return list;
}

// The tables of the paths this processor can run, the process's own first.
inline std::vector<std::pair<vmath::Path, const vmath::Table*>> available_paths() {
  std::vector<std::pair<vmath::Path, const vmath::Table*>> paths;
  paths.emplace_back(vmath::process_path(), &vmath::table());
  for (vmath::Path p : {vmath::Path::avx512, vmath::Path::avx2, vmath::Path::scalar}) {
    if (p != vmath::process_path() && vmath::table_for(p) != nullptr) paths.emplace_back(p, vmath::table_for(p));
  }
  return paths;
}

// Floats in the order of the number line, as integers: adjacent floats differ
// by 1, +0.0 and -0.0 are both 0.
inline std::int64_t ordinal(float f) {
  const std::uint32_t u = std::bit_cast<std::uint32_t>(f);
  return (u & 0x80000000u) != 0 ? -static_cast<std::int64_t>(u & 0x7FFFFFFFu) : static_cast<std::int64_t>(u);
}

// Error of r in units of the last place of the exact value e (as a float).
inline double ulp_error(float r, double e) {
  const double a = std::fabs(e);
  int exponent = 0;
  std::frexp(a, &exponent);  // a = m * 2^exponent, m in [0.5, 1)
  const double ulp = std::ldexp(1.0, std::max(exponent - 24, -149));
  return std::fabs(static_cast<double>(r) - e) / ulp;
}

struct Findings {
  std::uint64_t checked = 0;
  std::uint64_t beyond_one_ulp = 0;    // more than 1 ulp from the rounded reference
  std::uint64_t special_mismatch = 0;  // NaN, infinity or signed zero not the reference's
  std::uint64_t path_mismatch = 0;     // paths differ in some bit
  double max_ulp = 0.0;                // largest error against the exact reference
  float max_ulp_at = 0.0f;
  std::vector<std::string> examples;  // the first few faults

  void merge(const Findings& o) {
    checked += o.checked;
    beyond_one_ulp += o.beyond_one_ulp;
    special_mismatch += o.special_mismatch;
    path_mismatch += o.path_mismatch;
    if (o.max_ulp > max_ulp) {
      max_ulp = o.max_ulp;
      max_ulp_at = o.max_ulp_at;
    }
    for (const auto& e : o.examples) {
      if (examples.size() < 8) examples.push_back(e);
    }
  }
  bool clean() const { return beyond_one_ulp == 0 && special_mismatch == 0 && path_mismatch == 0; }

  void note(const char* what, float a, float b, float got, double want) {
    if (examples.size() >= 8) return;
    char text[200];
    std::snprintf(text, sizeof text, "%s at (%.9g, %.9g): got %.9g (0x%08x), reference %.17g", what, a, b, got,
                  std::bit_cast<std::uint32_t>(got), want);
    examples.emplace_back(text);
  }

  // One result r against the exact reference e for inputs (a, b). Exact
  // NaN, infinities and zeros must be matched bit for bit (any NaN for NaN);
  // other values within 1 ulp of e rounded to single precision.
  void check(float r, double e, float a, float b) {
    ++checked;
    if (std::isnan(e) || std::isinf(e) || e == 0.0) {
      const float want = static_cast<float>(e);
      const bool same = std::isnan(want) ? std::isnan(r)
                                         : std::bit_cast<std::uint32_t>(r) == std::bit_cast<std::uint32_t>(want);
      if (!same) {
        ++special_mismatch;
        note("special value", a, b, r, e);
      }
      return;
    }
    if (std::isnan(r) || (r == 0.0f && std::signbit(r) != std::signbit(e))) {
      ++special_mismatch;
      note("special value", a, b, r, e);
      return;
    }
    const std::int64_t distance = ordinal(r) - ordinal(static_cast<float>(e));
    if (distance > 1 || distance < -1) {
      ++beyond_one_ulp;
      note("beyond 1 ulp", a, b, r, e);
    }
    const double err = std::isinf(r) ? (r == static_cast<float>(e) ? 0.0 : 1.0) : ulp_error(r, e);
    if (err > max_ulp) {
      max_ulp = err;
      max_ulp_at = a;
    }
  }
};

using Paths = std::vector<std::pair<vmath::Path, const vmath::Table*>>;

// Runs call(table, out) for every path; returns the first path's results and
// counts in found the elements where another path gives other bits.
// input(i) gives the inputs of element i for the notes.
template <typename T, typename Call, typename Input>
std::vector<T> on_every_path(const Paths& paths, std::size_t n, Findings& found, Call call, Input input) {
  using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
  std::vector<T> first(n), other(n);
  call(*paths[0].second, first.data());
  for (std::size_t p = 1; p < paths.size(); ++p) {
    call(*paths[p].second, other.data());
    for (std::size_t i = 0; i < n; ++i) {
      if (std::bit_cast<Bits>(first[i]) != std::bit_cast<Bits>(other[i])) {
        ++found.path_mismatch;
        const auto [a, b] = input(i);
        found.note("paths differ", a, b, static_cast<float>(other[i]), static_cast<double>(first[i]));
      }
    }
  }
  return first;
}

// Checks f over the inputs x[0..n).
inline Findings check_unary(const UnaryF32Function& f, const Paths& paths, const float* x, std::size_t n) {
  Findings found;
  const auto first = on_every_path<float>(
      paths, n, found, [&](const vmath::Table& t, float* out) { (t.*f.f)(x, out, n); },
      [&](std::size_t i) { return std::pair{x[i], 0.0f}; });
  for (std::size_t i = 0; i < n; ++i) found.check(first[i], f.reference(static_cast<double>(x[i])), x[i], 0.0f);
  return found;
}

inline Findings check_binary(const BinaryF32Function& f, const Paths& paths, const float* a, const float* b,
                             std::size_t n) {
  Findings found;
  const auto first = on_every_path<float>(
      paths, n, found, [&](const vmath::Table& t, float* out) { (t.*f.f)(a, b, 1, out, n); },
      [&](std::size_t i) { return std::pair{a[i], b[i]}; });
  for (std::size_t i = 0; i < n; ++i) {
    found.check(first[i], f.reference(static_cast<double>(a[i]), static_cast<double>(b[i])), a[i], b[i]);
  }
  return found;
}

// The double-precision functions: the same bits on every path; NaN, infinities
// and zeros exact; otherwise within 1 ulp of the long double reference rounded
// to double. Counts go to the single-precision record's fields.
inline std::int64_t ordinal(double d) {
  const std::uint64_t u = std::bit_cast<std::uint64_t>(d);
  const std::uint64_t m = u & 0x7FFFFFFFFFFFFFFFu;
  return (u >> 63) != 0 ? -static_cast<std::int64_t>(m) : static_cast<std::int64_t>(m);
}

inline Findings check_unary_f64(const UnaryF64Function& f, const Paths& paths, const double* x, std::size_t n) {
  Findings found;
  const auto first = on_every_path<double>(
      paths, n, found, [&](const vmath::Table& t, double* out) { (t.*f.f)(x, out, n); },
      [&](std::size_t i) { return std::pair{static_cast<float>(x[i]), 0.0f}; });
  for (std::size_t i = 0; i < n; ++i) {
    ++found.checked;
    const long double e = f.reference(x[i]);
    const double want = static_cast<double>(e);
    const double r = first[i];
    if (std::isnan(e) || std::isinf(e) || e == 0.0L) {
      if (std::isnan(want) ? !std::isnan(r) : std::bit_cast<std::uint64_t>(r) != std::bit_cast<std::uint64_t>(want)) {
        ++found.special_mismatch;
        found.note("special value", static_cast<float>(x[i]), 0.0f, static_cast<float>(r), want);
      }
      continue;
    }
    if (std::isnan(r)) {
      ++found.special_mismatch;
      found.note("special value", static_cast<float>(x[i]), 0.0f, static_cast<float>(r), want);
      continue;
    }
    const std::int64_t distance = ordinal(r) - ordinal(want);
    if (distance > 1 || distance < -1) {
      ++found.beyond_one_ulp;
      found.note("beyond 1 ulp", static_cast<float>(x[i]), 0.0f, static_cast<float>(r), want);
    }
    const double d = static_cast<double>(distance < 0 ? -distance : distance);
    if (d > found.max_ulp) {
      found.max_ulp = d;
      found.max_ulp_at = static_cast<float>(x[i]);
    }
  }
  return found;
}

// Doubles: arbitrary bit patterns and ordinary values of several scales.
inline std::vector<double> sample_doubles(std::uint64_t seed, std::size_t n) {
  std::vector<double> x(n);
  std::uint64_t s = seed * 0x9E3779B97F4A7C15u + 1;
  for (std::size_t i = 0; i < n; ++i) {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    const double unit = static_cast<double>(s >> 11) * 0x1p-53;
    switch (i % 3) {
      case 0:
        x[i] = std::bit_cast<double>(s);
        break;
      case 1:
        x[i] = (unit - 0.5) * 1500.0;
        break;
      default:
        x[i] = std::ldexp(unit, static_cast<int>(s % 200) - 100);
        break;
    }
  }
  return x;
}

// The floats whose bit patterns are begin, begin + step, ... below end.
inline std::vector<float> bit_patterns(std::uint64_t begin, std::uint64_t end, std::uint64_t step) {
  std::vector<float> x;
  x.reserve(static_cast<std::size_t>((end - begin + step - 1) / step));
  for (std::uint64_t u = begin; u < end; u += step) x.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(u)));
  return x;
}

}  // namespace tarnix::audit
