// The choice of path, and the scalar path: one value per call of SLEEF's
// deterministic FMA family where the processor has FMA, of its non-FMA family
// otherwise.
//
// The library declares its FMA scalar functions only to code built for FMA;
// this file is built for the baseline ISA and calls them only after checking
// the processor.
#ifndef FP_FAST_FMA
#define FP_FAST_FMA
#endif
#ifndef FP_FAST_FMAF
#define FP_FAST_FMAF
#endif
#include <sleef.h>

#include "core/kernels/elementwise/vector_math_runs.h"
#include "core/runtime/cpu_features.h"

namespace tarnix::vmath {
namespace {

struct OneAtATime {
  static constexpr std::size_t kF = 1;
  static constexpr std::size_t kD = 1;
  static float loadf(const float* p) { return *p; }
  static void storef(float* p, float v) { *p = v; }
  static float setf(float v) { return v; }
  static double loadd(const double* p) { return *p; }
  static void stored(double* p, double v) { *p = v; }
};

#define TARNIX_VMATH_VF(name) Sleef_finz_##name##f1_u10purecfma
#define TARNIX_VMATH_SF(name) Sleef_finz_##name##f1_u10purecfma
#define TARNIX_VMATH_VD(name) Sleef_finz_##name##d1_u10purecfma
#define TARNIX_VMATH_SD(name) Sleef_finz_##name##d1_u10purecfma
TARNIX_VMATH_FAMILY(FmaFamily, float, double)
#undef TARNIX_VMATH_VF
#undef TARNIX_VMATH_SF
#undef TARNIX_VMATH_VD
#undef TARNIX_VMATH_SD

#define TARNIX_VMATH_VF(name) Sleef_cinz_##name##f1_u10purec
#define TARNIX_VMATH_SF(name) Sleef_cinz_##name##f1_u10purec
#define TARNIX_VMATH_VD(name) Sleef_cinz_##name##d1_u10purec
#define TARNIX_VMATH_SD(name) Sleef_cinz_##name##d1_u10purec
TARNIX_VMATH_FAMILY(NoFmaFamily, float, double)
#undef TARNIX_VMATH_VF
#undef TARNIX_VMATH_SF
#undef TARNIX_VMATH_VD
#undef TARNIX_VMATH_SD

const Table& scalar_table() {
  static const Table table =
      cpu_features().fma ? Runs<OneAtATime, FmaFamily>::table() : scalar_table_without_fma();
  return table;
}

}  // namespace

const Table& scalar_table_without_fma() {
  static const Table table = Runs<OneAtATime, NoFmaFamily>::table();
  return table;
}

const Table* table_for(Path path) {
  const CpuFeatures& cpu = cpu_features();
  switch (path) {
    case Path::avx512:
      return cpu.avx512f && cpu.fma ? &avx512_table() : nullptr;
    case Path::avx2:
      return cpu.avx2 && cpu.fma ? &avx2_table() : nullptr;
    case Path::scalar:
      return &scalar_table();
  }
  return nullptr;
}

Path process_path() {
  static const Path path = [] {
    if (table_for(Path::avx512) != nullptr) return Path::avx512;
    if (table_for(Path::avx2) != nullptr) return Path::avx2;
    return Path::scalar;
  }();
  return path;
}

const Table& table() {
  static const Table& chosen = *table_for(process_path());
  return chosen;
}

const char* path_name(Path path) {
  switch (path) {
    case Path::avx512:
      return "avx512";
    case Path::avx2:
      return "avx2";
    case Path::scalar:
      return "scalar";
  }
  return "?";
}

}  // namespace tarnix::vmath
