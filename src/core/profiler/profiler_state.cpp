#include "core/profiler/profiler_state.h"

#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

namespace tarnix::profiler {

namespace detail {
std::atomic<bool> enabled{false};
}

namespace {

struct RecordList {
  std::shared_mutex lock;
  std::vector<ProfileRecord> records;
};

// Never destroyed: scopes may still end on other threads while the process exits.
RecordList& record_list() {
  static RecordList* list = new RecordList;
  return *list;
}

}  // namespace

void enable_profiling() { detail::enabled.store(true, std::memory_order_relaxed); }

void disable_profiling() { detail::enabled.store(false, std::memory_order_relaxed); }

void clear_profile() {
  RecordList& list = record_list();
  std::unique_lock hold(list.lock);
  list.records.clear();  // the storage stays for later appends
}

void append_record(ProfileRecord record) {
  RecordList& list = record_list();
  std::unique_lock hold(list.lock);
  list.records.push_back(std::move(record));
}

namespace detail {
void lock_records_shared() { record_list().lock.lock_shared(); }
void unlock_records_shared() { record_list().lock.unlock_shared(); }
std::span<const ProfileRecord> records_unlocked() { return record_list().records; }
}  // namespace detail

}  // namespace tarnix::profiler
