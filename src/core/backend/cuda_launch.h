// Work on the GPU through the driver table: creating the one device context,
// and running one of our kernels over three device buffers. Every driver call
// is checked; whatever was allocated or loaded is released on every path.
#pragma once

#include <cstdint>
#include <optional>

#include "core/platform/cuda_driver.h"

namespace tarnix::cuda {

// A driver and a context on its first device.
struct CudaDevice {
  const CudaDriver* driver = nullptr;
  CUcontext context = nullptr;
};

// cuInit, the first device, a new context (current on the calling thread).
// Nothing when any step fails; no further call is made after a failure.
std::optional<CudaDevice> create_cuda_device(const CudaDriver& driver);

// The kernels index with signed 32-bit integers: counts and dimensions must
// stay below this; larger ones are refused before any driver call.
inline constexpr std::uint64_t kMaxKernelExtent = std::uint64_t{1} << 31;

// C = A x B (A m x k, B k x n, C m x n, row-major single precision in host
// memory) on the device. True on success; false when a dimension is too large
// or any driver call fails. A dimension of 0 reaches the driver as a request
// for 0 bytes, which it refuses.
bool cuda_run_matmul_f32(const CudaDevice& device, const float* a, const float* b, float* c,
                         std::uint64_t m, std::uint64_t k, std::uint64_t n);

// out[i] = a[i] + b[i] for i below count, on the device; as above.
bool cuda_launch_add_f32(const CudaDevice& device, const float* a, const float* b, float* out,
                         std::uint64_t count);

}  // namespace tarnix::cuda
