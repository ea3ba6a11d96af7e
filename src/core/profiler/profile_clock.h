// The wall clock both ends of a profile scope read.
#pragma once

#include <cstdint>

namespace tarnix::profiler {

// Whole microseconds since 1970-01-01T00:00:00 UTC, truncated. A system clock
// set before 1970 ends the process with a diagnostic.
std::uint64_t now_us();

}  // namespace tarnix::profiler
