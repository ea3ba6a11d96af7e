// Rules computed by the vector math functions of the process's path
// (vector_math.h): whole runs through span(), one element through the same
// function on a run of one, so both give the same bits. Each names what a
// value costs it (map.h), which sets its grain.
#pragma once

#include <cstddef>

#include "core/kernels/elementwise/map.h"
#include "core/kernels/elementwise/vector_math.h"

namespace tarnix::rules {

template <vmath::UnaryF32 vmath::Table::*F, double kNs>
struct VectorMathRule {
  static constexpr NsPerValue kCost{kNs};
  float operator()(float x) const {
    float r;
    (vmath::table().*F)(&x, &r, 1);
    return r;
  }
  void span(const float* x, float* out, std::size_t n) const { (vmath::table().*F)(x, out, n); }
};

// The same with a double-precision function for the arrays of other types,
// and a cost for each element type.
template <vmath::UnaryF32 vmath::Table::*F, vmath::UnaryF64 vmath::Table::*D, NsPerValue kCosts>
struct VectorMathRuleF64 : VectorMathRule<F, kCosts.f32> {
  static constexpr NsPerValue kCost = kCosts;
  using VectorMathRule<F, kCosts.f32>::operator();
  using VectorMathRule<F, kCosts.f32>::span;
  double operator()(double x) const {
    double r;
    (vmath::table().*D)(&x, &r, 1);
    return r;
  }
  void span(const double* x, double* out, std::size_t n) const { (vmath::table().*D)(x, out, n); }
};

template <vmath::BinaryF32 vmath::Table::*F, double kNs>
struct VectorMathBinaryRule {
  static constexpr NsPerValue kCost{kNs};
  float operator()(float a, float b) const {
    float r;
    (vmath::table().*F)(&a, &b, 0, &r, 1);
    return r;
  }
  void span(const float* a, const float* b, float* out, std::size_t n) const { (vmath::table().*F)(a, b, 1, out, n); }
};

}  // namespace tarnix::rules
