// The CUDA implementation of the compute-backend interface: the matrix
// product and element-wise addition on the first NVIDIA device, through the
// driver loaded at run time. Its other operations answer that they are not
// implemented.
#pragma once

#include <optional>

#include "core/backend/compute_backend.h"
#include "core/backend/cuda_launch.h"

namespace tarnix {

class CudaBackend final : public ComputeBackend {
 public:
  explicit CudaBackend(cuda::CudaDevice device) : device_(device) {}

  std::string_view name() const override { return "CUDA"; }
  BackendKind kind() const override { return BackendKind::Cuda; }
  bool is_available() const override { return device_.driver != nullptr; }
  // Float32 only; no features.
  BackendCapabilities capabilities() const override;
  bool supports_dtype(std::uint8_t dtype_code) const override { return dtype_code == 0; }
  // ExecutionError "CUDA matmul_f32 failed" when the device work fails.
  Result<void> matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                          std::uint64_t n) override;
  Result<float> sum_f32(const float* data, std::uint64_t n) override;
  Result<float> mean_f32(const float* data, std::uint64_t n) override;
  Result<float> max_f32(const float* data, std::uint64_t n) override;
  Result<float> min_f32(const float* data, std::uint64_t n) override;
  // ExecutionError "CUDA add_f32 failed" when the device work fails.
  Result<void> add_f32(const float* a, const float* b, float* out, std::uint64_t n) override;
  Result<void> sub_f32(const float* a, const float* b, float* out, std::uint64_t n) override;
  Result<void> mul_f32(const float* a, const float* b, float* out, std::uint64_t n) override;
  Result<void> div_f32(const float* a, const float* b, float* out, std::uint64_t n) override;
  Result<void> reserved_op_a() override { return backend_noop_ok(); }
  Result<void> reserved_op_b() override { return backend_noop_ok(); }
  std::any as_any() override { return this; }

  const cuda::CudaDevice& device() const { return device_; }

 private:
  cuda::CudaDevice device_;
};

// A backend on this driver's first device, with a new context; nothing when
// the driver refuses initialisation, the device or the context.
std::optional<CudaBackend> create_cuda_backend(const cuda::CudaDriver& driver);

// The process-wide CUDA backend: created by the first request (one attempt per
// process, never retried, never freed); null without a driver or when creation
// failed.
CudaBackend* cuda_backend();

}  // namespace tarnix
