/*
 * Keeps the process-wide backend policy in one atomic byte and picks a compute backend for each
 * workload. Codes are normalised through policy_from_code both before storing and after loading.
 * select_compute_backend reads the policy and passes the facts to choose_compute_backend, which
 * calls the CUDA factory only when a GPU is wanted.
 */
#include "core/backend/backend_policy.h"

#include <atomic>

#include "core/backend/cpu_backend.h"
#include "core/backend/cuda_backend.h"
#include "core/platform/hardware.h"

namespace tarnix {
namespace {

constexpr std::uint8_t kLastPolicyCode = 8;

std::atomic<std::uint8_t> stored_policy{0};

}  // namespace

BackendPolicy policy_from_code(std::uint8_t code) {
  // Codes 0 to 8 map directly and 9 or above become Default, so a stored byte always names a
  // policy.
  return code <= kLastPolicyCode ? static_cast<BackendPolicy>(code) : BackendPolicy::Default;
}

std::string_view policy_debug_name(BackendPolicy policy) {
  switch (policy) {
    case BackendPolicy::Default: break;
    case BackendPolicy::Openblas: return "Openblas";
    case BackendPolicy::Blas: return "Blas";
    case BackendPolicy::Cuda: return "Cuda";
    case BackendPolicy::Metal: return "Metal";
    case BackendPolicy::Mkl: return "Mkl";
    case BackendPolicy::Aocl: return "Aocl";
    case BackendPolicy::Accelerate: return "Accelerate";
    case BackendPolicy::RustParallel: return "RustParallel";
  }
  return "Default";
}

BackendPolicy backend_policy() { return policy_from_code(stored_policy.load(std::memory_order_relaxed)); }

void set_backend_policy(std::uint8_t code) {
  // Normalising before the store keeps only valid codes in the atomic; code 200 is stored as 0.
  stored_policy.store(static_cast<std::uint8_t>(policy_from_code(code)), std::memory_order_relaxed);
}

ComputeBackend& choose_compute_backend(BackendPolicy policy, const WorkEstimate& work, bool cuda_available,
                                       const std::function<ComputeBackend*()>& cuda_backend,
                                       ComputeBackend& cpu_backend) {
  // Cuda wants the GPU whatever the work. Default wants it only above kGpuFlopThreshold with the
  // driver present. Every other policy goes to the CPU backend, and a null factory result falls
  // back to it as well.
  const bool wants_gpu = policy == BackendPolicy::Cuda ||
                         (policy == BackendPolicy::Default && work.flops > kGpuFlopThreshold && cuda_available);
  if (wants_gpu) {
    if (ComputeBackend* gpu = cuda_backend()) return *gpu;
  }
  return cpu_backend;
}

ComputeBackend& select_compute_backend(const WorkEstimate& work) {
  const BackendPolicy policy = backend_policy();
  // The hardware record is read only where the rule needs it.
  const bool cuda_available =
      policy == BackendPolicy::Default && work.flops > kGpuFlopThreshold && hardware_capabilities().cuda_available;
  return choose_compute_backend(policy, work, cuda_available, cuda_backend, cpu_backend());
}

}  // namespace tarnix
