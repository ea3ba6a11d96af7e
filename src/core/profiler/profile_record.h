// One timed operation as the profiler keeps it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnix::profiler {

struct ProfileRecord {
  std::string operation;               // "sum", "matmul_2d", ...
  std::string backend;                 // "CPU" or "CUDA"
  std::optional<std::string> context;  // the thread's label when the scope began
  std::uint64_t size = 0;              // elements, or m*k*n for a matrix product
  std::uint64_t start_us = 0;          // microseconds since 1970-01-01T00:00:00 UTC
  std::uint64_t end_us = 0;
};

// The record's duration in milliseconds; 0 when the wall clock went back
// during the scope.
inline double duration_ms(const ProfileRecord& r) {
  const std::uint64_t us = r.end_us < r.start_us ? 0 : r.end_us - r.start_us;
  return static_cast<double>(us) / 1000.0;
}

}  // namespace tarnix::profiler
