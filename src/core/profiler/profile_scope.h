// The timing of one operation: open a ProfileScope when the work starts; it
// records on destruction (or at end()), on every path out, failures included.
//
//   ProfileScope scope("add", "CPU", count);
//   ... work ...
//   scope.end();  // optional: before building the result or raising
//
// While profiling is off a scope costs one relaxed load. A scope is recorded
// when profiling is on both when it opens and when it ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/profiler/profiler_state.h"

namespace tarnix::profiler {

class ProfileScope {
 public:
  // The operation and backend texts must outlive the scope (literals do).
  ProfileScope(std::string_view operation, std::string_view backend, std::uint64_t size) {
    if (profiling_enabled()) begin(operation, backend, size);
  }
  ~ProfileScope() { end(); }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

  // Ends the scope now; later calls and the destructor do nothing.
  void end() {
    if (active_) finish();
  }

 private:
  void begin(std::string_view operation, std::string_view backend, std::uint64_t size);
  void finish();

  bool active_ = false;
  std::string_view operation_;
  std::string_view backend_;
  std::optional<std::string> context_;
  std::uint64_t size_ = 0;
  std::uint64_t start_us_ = 0;
};

}  // namespace tarnix::profiler
