/*
 * Routes each Float32 product to the small AVX2 kernel, to cblas_sgemm, or to the parallel
 * product, and records each choice in one process-wide, mutex-guarded slot. remember writes that
 * slot and last_dispatch reads it, and explain_last_dispatch builds its text from the copy that
 * last_dispatch returns. Products too large for the small kernel go through plan_for_policy, which
 * consults the library selector only for policies without a fixed backend.
 */
#include "core/linalg/matmul_dispatch.h"

#include <cblas.h>

#include <algorithm>
#include <limits>
#include <mutex>

#include "core/base/saturate.h"
#include "core/linalg/parallel_matmul.h"
#include "core/linalg/small_matmul.h"
#include "core/runtime/cpu_features.h"

namespace tarnix {
namespace {

struct DispatchRecord {
  std::mutex mutex;
  LastDispatch last;
};

DispatchRecord& record() {
  // Allocated once and never deleted, so no destructor runs at exit while another thread might
  // still lock it.
  static DispatchRecord* r = new DispatchRecord;  // process-wide, never torn down
  return *r;
}

void remember(BackendKind backend, BackendPolicy policy, std::uint64_t m, std::uint64_t k, std::uint64_t n) {
  DispatchRecord& r = record();
  std::lock_guard lock(r.mutex);
  // LastDispatch orders its fields m, n, k, so n comes before k here even though the arguments
  // arrive as m, k, n.
  r.last = {backend, policy, m, n, k, std::chrono::steady_clock::now()};
}

BackendKind kind_of_library(BlasBackend library) {
  switch (library) {
    case BlasBackend::MKL: return BackendKind::Mkl;
    case BlasBackend::AOCL: return BackendKind::Aocl;
    case BlasBackend::Accelerate: return BackendKind::Accelerate;
    case BlasBackend::OpenBLAS: return BackendKind::OpenBlas;
    case BlasBackend::RustParallel: return BackendKind::RustParallel;
  }
  // Reached only for a value outside the listed enumerators.
  return BackendKind::OpenBlas;
}

bool fits_blas_int(std::uint64_t d) { return d <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()); }

}  // namespace

void cblas_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k, std::uint64_t n) {
  const int mi = static_cast<int>(m), ki = static_cast<int>(k), ni = static_cast<int>(n);
  // BLAS requires every leading dimension to be at least 1, even when k or n is zero, hence the
  // max(1, ...).
  cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, mi, ni, ki, 1.0f, a, std::max(1, ki), b, std::max(1, ni),
              0.0f, c, std::max(1, ni));
}

LastDispatch last_dispatch() {
  DispatchRecord& r = record();
  std::lock_guard lock(r.mutex);
  return r.last;
}

MatmulPlan plan_for_policy(BackendPolicy policy, const std::function<BlasBackend()>& chosen_library) {
  switch (policy) {
    case BackendPolicy::Openblas:
    case BackendPolicy::Blas: return {BlasBackend::OpenBLAS, BackendKind::OpenBlas, false};
    case BackendPolicy::Mkl: return {BlasBackend::MKL, BackendKind::Mkl, false};
    case BackendPolicy::Aocl: return {BlasBackend::AOCL, BackendKind::Aocl, false};
    case BackendPolicy::RustParallel: return {BlasBackend::RustParallel, BackendKind::RustParallel, true};
    default: break;
  }
  // The selector is called only here, for policies that name no fixed backend.
  const BlasBackend library = chosen_library();
  return {library, kind_of_library(library), library == BlasBackend::RustParallel};
}

Result<void> matmul_dispatch(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                             std::uint64_t n) {
  if (!a || !b || !c) return invalid_input("Null pointer");
  const BackendPolicy policy = backend_policy();
  const CpuFeatures& cpu = cpu_features();
  // Saturating multiplies keep an overflowing m*k*n from wrapping to a small value; 64x64x64 =
  // 262,144 qualifies, while 65x64x64 does not.
  if (cpu.avx2 && cpu.fma && mul_u64_saturating(mul_u64_saturating(m, k), n) <= kSmallKernelWork) {
    remember(BackendKind::Tarnix, policy, m, k, n);
    small_matmul_f32(a, b, c, m, k, n);
    return {};
  }
  const MatmulPlan plan = plan_for_policy(policy, select_blas_backend);
  // The parallel product takes 64-bit sizes, so only the CBLAS path is held to the int limit.
  if (!plan.parallel && !(fits_blas_int(m) && fits_blas_int(n) && fits_blas_int(k))) {
    return invalid_input("Matrix dimensions exceed the 32-bit BLAS limit");
  }
  const std::uint64_t threads = blas_thread_count(std::max({m, n, k}), plan.library);
  // The thread environment must be set before the product runs.
  set_blas_thread_env(plan.library, threads);
  remember(plan.recorded, policy, m, k, n);
  if (plan.parallel) return parallel_matmul_f32(a, b, c, m, k, n, threads);
  cblas_matmul_f32(a, b, c, m, k, n);
  return {};
}

std::string explain_last_dispatch() {
  const LastDispatch last = last_dispatch();
  const std::string backend(backend_kind_display_name(last.backend));
  // An all-zero size, which is also the default before any product, is reported as just the
  // backend name.
  if (last.m == 0 && last.n == 0 && last.k == 0) return backend + " backend";
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - last.at).count();
  return "matmul \u2192 " + backend + " (size=" + std::to_string(last.m) + "x" + std::to_string(last.n) + "x" +
         std::to_string(last.k) + ", policy=" + std::string(policy_debug_name(last.policy)) + ", " +
         std::to_string(micros) + "\u00b5s ago)";
}

}  // namespace tarnix
