// Identifiers of profile reports.
#pragma once

#include <string>

namespace tarnix::profiler {

// A new random version-4 UUID, 36 characters, lower-case hexadecimal.
std::string new_session_id();

}  // namespace tarnix::profiler
