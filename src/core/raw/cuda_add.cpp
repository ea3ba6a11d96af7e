/*
 * Adds two float buffers on the CUDA device. Work is timed as "add" on "CUDA", and the
 * process-wide backend is fetched only when count is below cuda::kMaxKernelExtent. A missing
 * backend and a failed launch give the same RuntimeError.
 */
#include "core/raw/cuda_add.h"

#include "core/backend/cuda_backend.h"
#include "core/profiler/profile_scope.h"
#include "core/raw/raw_frame.h"

namespace tarnix::raw {

Result<void> cuda_add_f32(std::uint64_t a_ptr, std::uint64_t b_ptr, std::uint64_t out_ptr, std::uint64_t count) {
  if (a_ptr == 0 || b_ptr == 0 || out_ptr == 0) return null_pointer("cuda_add_f32");
  if (count == 0) return {};
  // Unlike the other raw functions, this scope names CUDA and not kScopeBackend.
  profiler::ProfileScope scope("add", "CUDA", count);
  const auto* a = reinterpret_cast<const float*>(a_ptr);
  const auto* b = reinterpret_cast<const float*>(b_ptr);
  auto* out = reinterpret_cast<float*>(out_ptr);
  // The extent is refused before the backend is created: no driver call at all.
  const CudaBackend* backend = count < cuda::kMaxKernelExtent ? cuda_backend() : nullptr;
  // Because of short-circuiting, no launch is attempted when the backend is null.
  if (!backend || !cuda::cuda_launch_add_f32(backend->device(), a, b, out, count))
    return runtime_error("CUDA kernel execution failed");
  return {};
}

}  // namespace tarnix::raw
