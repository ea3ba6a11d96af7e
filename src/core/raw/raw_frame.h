// What every raw-buffer function shares: caller memory comes as integer
// addresses; a zero address is refused before anything else, an empty input is
// answered without a profile scope, and only then is the work timed.
#pragma once

#include <string>
#include <string_view>

#include "core/base/result.h"

namespace tarnix::raw {

inline Error null_pointer(std::string_view function) {
  return value_error("Null pointer passed to " + std::string(function));
}

inline Error empty_input(std::string_view what) {
  return value_error("Cannot compute " + std::string(what) + " of empty array");
}

// The backend text of every raw-buffer scope, whichever backend runs the work.
inline constexpr std::string_view kScopeBackend = "CPU";

}  // namespace tarnix::raw
