#include "core/platform/cuda_driver.h"

namespace tarnix::cuda {

bool cuda_is_available() { return false; }

}  // namespace tarnix::cuda
