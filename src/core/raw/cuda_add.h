// cuda_add_f32: element-wise addition of two caller buffers on the CUDA device.
#pragma once

#include <cstdint>

#include "core/base/result.h"

namespace tarnix::raw {

// out[i] = a[i] + b[i] for i below count, on the process-wide CUDA backend
// (created here when nobody has yet), whose context is made current on the
// calling thread first. Zero addresses: ValueError; count 0: nothing happens;
// no device, a count of 2^31 or more, or any failed driver call: RuntimeError
// "CUDA kernel execution failed". Profiled as "add" on "CUDA".
Result<void> cuda_add_f32(std::uint64_t a_ptr, std::uint64_t b_ptr, std::uint64_t out_ptr, std::uint64_t count);

}  // namespace tarnix::raw
