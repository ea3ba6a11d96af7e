// The process-wide profiler: whether recording is on, and the list of records
// in the order their scopes ended. Created on first use, never torn down.
#pragma once

#include <atomic>
#include <span>

#include "core/profiler/profile_record.h"

namespace tarnix::profiler {

namespace detail {
extern std::atomic<bool> enabled;
}

// One relaxed load: what a disabled scope costs.
inline bool profiling_enabled() { return detail::enabled.load(std::memory_order_relaxed); }

void enable_profiling();
void disable_profiling();

// Drops every record; recording stays as it was.
void clear_profile();

// Appends one record; the append is atomic with respect to readers and to
// clear_profile.
void append_record(ProfileRecord record);

// Runs `reader` over the records, the list held shared for the whole call so
// that no append or clear interleaves.
template <typename Reader>
auto read_records(Reader&& reader);

namespace detail {
void lock_records_shared();
void unlock_records_shared();
std::span<const ProfileRecord> records_unlocked();
}  // namespace detail

template <typename Reader>
auto read_records(Reader&& reader) {
  struct Hold {
    Hold() { detail::lock_records_shared(); }
    ~Hold() { detail::unlock_records_shared(); }
  } hold;
  return reader(detail::records_unlocked());
}

}  // namespace tarnix::profiler
