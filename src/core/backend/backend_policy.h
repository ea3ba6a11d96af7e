// The process-wide compute-backend policy and the choice of backend for an
// amount of work.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "core/backend/compute_backend.h"

namespace tarnix {

enum class BackendPolicy : std::uint8_t {
  Default = 0,
  Openblas = 1,
  Blas = 2,
  Cuda = 3,
  Metal = 4,
  Mkl = 5,
  Aocl = 6,
  Accelerate = 7,
  RustParallel = 8,
};

// The policy for a stored code: 1 to 8 as they are, anything else Default.
BackendPolicy policy_from_code(std::uint8_t code);

// "Default", "Openblas", "Blas", "Cuda", "Metal", "Mkl", "Aocl", "Accelerate",
// "RustParallel".
std::string_view policy_debug_name(BackendPolicy policy);

// The policy in force; Default until someone sets another.
BackendPolicy backend_policy();

// Stores the policy for a code: 1 to 8 as they are, 0 and 9 to 255 as Default.
// Seen by every selection and dispatch that starts afterwards, on every thread.
void set_backend_policy(std::uint8_t code);

// The work a computation is about to do. Only the operation count decides.
struct WorkEstimate {
  std::uint64_t flops = 0;
  std::uint64_t bytes = 0;
};

// Above this many operations the default policy prefers a present GPU.
inline constexpr std::uint64_t kGpuFlopThreshold = 100'000'000;

// The choice for given facts: under Cuda the CUDA backend when it can be
// created; under Default the CUDA backend for more than kGpuFlopThreshold
// operations when the driver is present and the backend can be created; the
// CPU backend otherwise. `cuda_backend` creates (or finds) the CUDA backend and
// is called only where the rule asks for it; null when it cannot be created.
ComputeBackend& choose_compute_backend(BackendPolicy policy, const WorkEstimate& work, bool cuda_available,
                                       const std::function<ComputeBackend*()>& cuda_backend,
                                       ComputeBackend& cpu_backend);

// The backend for this work under the policy in force; process-wide, never freed.
ComputeBackend& select_compute_backend(const WorkEstimate& work);

}  // namespace tarnix
