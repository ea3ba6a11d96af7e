// The CUDA implementation of the compute-backend interface. Stand-in until the
// CUDA backend lands: it can never be created.
#pragma once

#include "core/backend/compute_backend.h"

namespace tarnix {

// The process-wide CUDA backend, created by the first request that can create
// it; null when it cannot be (no driver, no device, no context).
ComputeBackend* cuda_backend();

}  // namespace tarnix
