// The AVX2 path: eight floats or four doubles per call of SLEEF's
// deterministic FMA family, the tail through the family's scalar functions.
#include <immintrin.h>
#include <sleef.h>

#include "core/kernels/elementwise/vector_math_runs.h"

namespace tarnix::vmath {
namespace {

struct Avx2 {
  static constexpr std::size_t kF = 8;
  static constexpr std::size_t kD = 4;
  static __m256 loadf(const float* p) { return _mm256_loadu_ps(p); }
  static void storef(float* p, __m256 v) { _mm256_storeu_ps(p, v); }
  static __m256 setf(float v) { return _mm256_set1_ps(v); }
  static __m256d loadd(const double* p) { return _mm256_loadu_pd(p); }
  static void stored(double* p, __m256d v) { _mm256_storeu_pd(p, v); }
};

#define TARNIX_VMATH_VF(name) Sleef_finz_##name##f8_u10avx2
#define TARNIX_VMATH_SF(name) Sleef_finz_##name##f1_u10purecfma
#define TARNIX_VMATH_VD(name) Sleef_finz_##name##d4_u10avx2
#define TARNIX_VMATH_SD(name) Sleef_finz_##name##d1_u10purecfma
TARNIX_VMATH_FAMILY(Avx2Family, __m256, __m256d)
#undef TARNIX_VMATH_VF
#undef TARNIX_VMATH_SF
#undef TARNIX_VMATH_VD
#undef TARNIX_VMATH_SD

}  // namespace

const Table& avx2_table() {
  static const Table table = Runs<Avx2, Avx2Family>::table();
  return table;
}

}  // namespace tarnix::vmath
