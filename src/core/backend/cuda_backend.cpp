/*
 * Implements the CUDA backend as a thin layer over the launch helpers. The matrix product and
 * addition turn a false from the device run into an execution error, and the other arithmetic and
 * reductions report an unsupported operation. The process-wide instance is built once from the
 * driver loaded at run time and stays null when that fails.
 */
#include "core/backend/cuda_backend.h"

namespace tarnix {
namespace {

Error not_implemented() { return unsupported_operation("CUDA not yet implemented"); }

}  // namespace

BackendCapabilities CudaBackend::capabilities() const {
  BackendCapabilities result;
  // Only code 0, matching supports_dtype.
  result.supported_dtypes = {0};  // Float32
  return result;
}

Result<void> CudaBackend::matmul_f32(const float* a, const float* b, float* c, std::uint64_t m,
                                     std::uint64_t k, std::uint64_t n) {
  // There is no null or size check here: any refusal, including an extent at the kernel limit,
  // surfaces as this same error.
  if (!cuda::cuda_run_matmul_f32(device_, a, b, c, m, k, n)) return execution_error("CUDA matmul_f32 failed");
  return {};
}

Result<void> CudaBackend::add_f32(const float* a, const float* b, float* out, std::uint64_t n) {
  if (!cuda::cuda_launch_add_f32(device_, a, b, out, n)) return execution_error("CUDA add_f32 failed");
  return {};
}

Result<float> CudaBackend::sum_f32(const float*, std::uint64_t) { return not_implemented(); }
Result<float> CudaBackend::mean_f32(const float*, std::uint64_t) { return not_implemented(); }
Result<float> CudaBackend::max_f32(const float*, std::uint64_t) { return not_implemented(); }
Result<float> CudaBackend::min_f32(const float*, std::uint64_t) { return not_implemented(); }
Result<void> CudaBackend::sub_f32(const float*, const float*, float*, std::uint64_t) { return not_implemented(); }
Result<void> CudaBackend::mul_f32(const float*, const float*, float*, std::uint64_t) { return not_implemented(); }
Result<void> CudaBackend::div_f32(const float*, const float*, float*, std::uint64_t) { return not_implemented(); }

std::optional<CudaBackend> create_cuda_backend(const cuda::CudaDriver& driver) {
  auto device = cuda::create_cuda_device(driver);
  if (!device) return std::nullopt;
  return CudaBackend(*device);
}

CudaBackend* cuda_backend() {
  // Kept for the life of the process, never torn down at exit.
  static std::optional<CudaBackend>* backend = [] {
    // The lambda runs once under the static-initialisation guard, so a failed creation is kept
    // rather than retried.
    const cuda::CudaDriver* driver = cuda::cuda_driver();
    return new std::optional<CudaBackend>(driver ? create_cuda_backend(*driver) : std::nullopt);
  }();
  // Returns the address inside the optional, which is never freed and so stays valid for the
  // process.
  return *backend ? &**backend : nullptr;
}

}  // namespace tarnix
