// What every raw-buffer function shares: caller memory comes as integer
// addresses; a zero address is refused before anything else, an empty input is
// answered without a profile scope, and only then is the work timed.
#pragma once

#include <cstdint>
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

// A caller address as the compute backends take it (they read any alignment).
inline const float* f32_address(std::uint64_t address) { return reinterpret_cast<const float*>(address); }
inline float* f32_out_address(std::uint64_t address) { return reinterpret_cast<float*>(address); }

// The backend text of every raw-buffer scope, whichever backend runs the work.
inline constexpr std::string_view kScopeBackend = "CPU";

}  // namespace tarnix::raw
