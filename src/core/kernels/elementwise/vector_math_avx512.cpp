// The AVX-512F path: sixteen floats or eight doubles per call of SLEEF's
// deterministic FMA family, the tail through the family's scalar functions.
#include <immintrin.h>
#include <sleef.h>

#include "core/kernels/elementwise/vector_math_runs.h"

namespace tarnix::vmath {
namespace {

struct Avx512 {
  static constexpr std::size_t kF = 16;
  static constexpr std::size_t kD = 8;
  static __m512 loadf(const float* p) { return _mm512_loadu_ps(p); }
  static void storef(float* p, __m512 v) { _mm512_storeu_ps(p, v); }
  static __m512 setf(float v) { return _mm512_set1_ps(v); }
  static __m512d loadd(const double* p) { return _mm512_loadu_pd(p); }
  static void stored(double* p, __m512d v) { _mm512_storeu_pd(p, v); }
};

#define TARNIX_VMATH_VF(name) Sleef_finz_##name##f16_u10avx512f
#define TARNIX_VMATH_SF(name) Sleef_finz_##name##f1_u10purecfma
#define TARNIX_VMATH_VD(name) Sleef_finz_##name##d8_u10avx512f
#define TARNIX_VMATH_SD(name) Sleef_finz_##name##d1_u10purecfma
TARNIX_VMATH_FAMILY(Avx512Family, __m512, __m512d)
#undef TARNIX_VMATH_VF
#undef TARNIX_VMATH_SF
#undef TARNIX_VMATH_VD
#undef TARNIX_VMATH_SD

}  // namespace

const Table& avx512_table() {
  static const Table table = Runs<Avx512, Avx512Family>::table();
  return table;
}

}  // namespace tarnix::vmath
