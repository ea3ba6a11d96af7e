// The transcendental functions of the element-wise operations, over runs of
// values: SLEEF's deterministic functions of 1.0-ulp accuracy. Full vectors go
// through the widest variant the processor has (AVX-512F, AVX2 with FMA) and the
// tail through the scalar variant of the same family, so every value has the
// same bits whatever the vector width, the chunking or its position in the run.
// Processors with FMA use the FMA family; without it the scalar non-FMA family
// serves. The path is chosen once per process from cpu_features().
//
// Where the library departs from the value these operations define (its early
// overflow of sinh, cosh, asinh, acosh and log1p, the lost sign of asinh and
// log1p at the smallest negative subnormal, the NaN bits of acosh below 1, NaN
// bits of the logarithms that differ between vector widths), the run is
// mended after the library's pass; the mended values come from the scalar
// functions of the same family and are the same on every path.
#pragma once

#include <cstddef>

namespace tarnix::vmath {

// X(name): single-precision functions of one operand.
#define TARNIX_VMATH_F32_UNARY(X) \
  X(exp) X(log) X(sin) X(cos) X(tan) X(asin) X(acos) X(atan) X(sinh) X(cosh) X(tanh) X(asinh) X(acosh) X(atanh) \
  X(cbrt) X(exp2) X(expm1) X(log2) X(log10) X(log1p)
// X(name): single-precision functions of two operands.
#define TARNIX_VMATH_F32_BINARY(X) X(pow) X(atan2)
// X(name): double-precision functions of one operand.
#define TARNIX_VMATH_F64_UNARY(X) X(exp) X(log) X(sin)

// out[i] = f(x[i]) for i < n.
using UnaryF32 = void (*)(const float* x, float* out, std::size_t n);
using UnaryF64 = void (*)(const double* x, double* out, std::size_t n);
// out[i] = f(a[i], b[i * b_step]) for i < n: b_step 1 for a second run, 0 for
// one value shared by every element.
using BinaryF32 = void (*)(const float* a, const float* b, std::size_t b_step, float* out, std::size_t n);

struct Table {
#define TARNIX_VMATH_FIELD_F32(name) UnaryF32 name##_f32;
#define TARNIX_VMATH_FIELD_F32_2(name) BinaryF32 name##_f32;
#define TARNIX_VMATH_FIELD_F64(name) UnaryF64 name##_f64;
  TARNIX_VMATH_F32_UNARY(TARNIX_VMATH_FIELD_F32)
  TARNIX_VMATH_F32_BINARY(TARNIX_VMATH_FIELD_F32_2)
  TARNIX_VMATH_F64_UNARY(TARNIX_VMATH_FIELD_F64)
#undef TARNIX_VMATH_FIELD_F32
#undef TARNIX_VMATH_FIELD_F32_2
#undef TARNIX_VMATH_FIELD_F64
};

enum class Path { avx512, avx2, scalar };

// The table of a path; nullptr when this processor cannot run it. The scalar
// path always exists (FMA family where the processor has FMA).
const Table* table_for(Path path);

// The path of this process: AVX-512F with FMA, else AVX2 with FMA, else scalar.
Path process_path();

// The table of process_path(), chosen on first use.
const Table& table();

const char* path_name(Path path);

// The scalar path of processors without FMA (the non-FMA family, whose last
// bits may differ from the FMA family's); runs anywhere, so the tests check it
// on every machine.
const Table& scalar_table_without_fma();

// The per-ISA tables (vector_math_avx512.cpp, vector_math_avx2.cpp); only
// table_for() calls them, after checking the processor.
const Table& avx512_table();
const Table& avx2_table();

}  // namespace tarnix::vmath
