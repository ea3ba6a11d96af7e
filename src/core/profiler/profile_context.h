// Each thread's profile label, copied into every record its scopes make.
// Absent on a new thread; the empty text is a present label.
#pragma once

#include <optional>
#include <string>

namespace tarnix::profiler {

// The calling thread's label; other threads never see it.
const std::optional<std::string>& thread_context();

// Sets the calling thread's label (absent for nullopt).
void set_profile_context(std::optional<std::string> label);

}  // namespace tarnix::profiler
