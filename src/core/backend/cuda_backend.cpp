#include "core/backend/cuda_backend.h"

namespace tarnix {

ComputeBackend* cuda_backend() { return nullptr; }

}  // namespace tarnix
