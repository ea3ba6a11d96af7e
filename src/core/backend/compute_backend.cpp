/*
 * Maps each backend kind to the name shown for it. Only the own kernels' name depends on the CPU,
 * and the feature probe is read on every call, so the name follows AVX-512F support.
 */
#include "core/backend/compute_backend.h"

#include "core/runtime/cpu_features.h"

namespace tarnix {

std::string_view backend_kind_display_name(BackendKind kind) {
  switch (kind) {
    case BackendKind::Tarnix: return cpu_features().avx512f ? "Tarnix AVX-512" : "Tarnix AVX2";
    case BackendKind::OpenBlas: return "OpenBLAS";
    case BackendKind::Blas: return "BLAS";
    case BackendKind::Cuda: return "CUDA";
    case BackendKind::Metal: return "Metal";
    case BackendKind::Mkl: return "MKL";
    case BackendKind::Aocl: return "AOCL";
    case BackendKind::Accelerate: return "Accelerate";
    case BackendKind::RustParallel: return "RustParallel";
  }
  // Reached only for a value outside the enumerators, which falls back to the own kernels' plainer
  // name.
  return "Tarnix AVX2";
}

}  // namespace tarnix
