// The NVIDIA CUDA driver, loaded at run time. Stand-in until the driver loader
// lands: the driver is always absent.
#pragma once

namespace tarnix::cuda {

// Whether the process-wide driver is present. Creates no context.
bool cuda_is_available();

}  // namespace tarnix::cuda
