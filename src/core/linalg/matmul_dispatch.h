// The CPU backend's matrix product: it chooses among the small-matrix kernel,
// OpenBLAS's cblas_sgemm and the parallel pure product, and records its choice
// for explain_last_dispatch.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "core/backend/backend_policy.h"
#include "core/backend/blas_backend.h"
#include "core/backend/compute_backend.h"
#include "core/base/result.h"

namespace tarnix {

// The last product the CPU backend computed (all zero before the first).
struct LastDispatch {
  BackendKind backend = BackendKind::Tarnix;
  BackendPolicy policy = BackendPolicy::Default;
  std::uint64_t m = 0, n = 0, k = 0;
  std::chrono::steady_clock::time_point at{};  // when it was recorded
};

LastDispatch last_dispatch();

// How a product that is not small is computed, under a policy.
struct MatmulPlan {
  BlasBackend library;  // whose thread rule and environment group apply
  BackendKind recorded;
  bool parallel;  // the parallel pure product rather than cblas_sgemm
};

// Openblas and Blas: OpenBLAS; Mkl, Aocl: those; RustParallel: the parallel
// product; any other policy follows `chosen_library()` (asked only then).
MatmulPlan plan_for_policy(BackendPolicy policy, const std::function<BlasBackend()>& chosen_library);

// Products of at most this many multiply-adds take the small kernel where the
// processor has AVX2 and FMA.
inline constexpr std::uint64_t kSmallKernelWork = 262'144;  // 64 x 64 x 64

// C = A x B for row-major A (m x k), B (k x n), C (m x n); C is overwritten.
// In this order: a zero address gives InvalidInput "Null pointer" (nothing
// written or recorded); a small product on an AVX2+FMA processor is recorded
// and goes to the small kernel; otherwise the policy's plan: on the CBLAS path
// dimensions above 2^31 - 1 give InvalidInput "Matrix dimensions exceed the
// 32-bit BLAS limit" (nothing written or recorded), then the thread count for
// the largest dimension, the environment for it, the record, the product.
Result<void> matmul_dispatch(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                             std::uint64_t n);

// OpenBLAS's cblas_sgemm on the caller's buffers (row-major, alpha 1, beta 0;
// leading dimensions k, n, n, each at least 1). m, k, n must fit a 32-bit int.
void cblas_matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k, std::uint64_t n);

// "matmul → {backend} (size={m}x{n}x{k}, policy={policy}, {µs}µs ago)" after a
// product, with the microseconds since it was recorded; before any, "{backend}
// backend". The own kernels' name is decided now: "Tarnix AVX-512" or
// "Tarnix AVX2".
std::string explain_last_dispatch();

}  // namespace tarnix
