/*
 * Reads the system wall clock as whole microseconds since the Unix epoch, and writes to stderr and
 * aborts when the clock reads before that epoch.
 */
#include "core/profiler/profile_clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace tarnix::profiler {

std::uint64_t now_us() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) {
    std::fputs("[tarnix] Time went backwards: the system clock reads before 1970-01-01\n", stderr);
    std::abort();
  }
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count());
}

}  // namespace tarnix::profiler
