// The Metal entry points. This build has no Metal support: availability is
// false, and every operation, once its arguments have converted, refuses with
// RuntimeError "Metal is not available in this build or on this platform"
// without touching memory.
#pragma once

#include "core/base/result.h"

namespace tarnix {

inline bool metal_is_available() { return false; }

inline Error metal_not_available() {
  return runtime_error("Metal is not available in this build or on this platform");
}

// The body of every Metal operation; the parameter types are the operation's,
// so the caller converts every argument first.
template <typename... Args>
Result<void> metal_operation(Args...) {
  return metal_not_available();
}

}  // namespace tarnix
