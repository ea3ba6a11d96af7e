#include "core/profiler/profile_scope.h"

#include "core/profiler/profile_clock.h"
#include "core/profiler/profile_context.h"

namespace tarnix::profiler {

// Fills a scope's fields when it opens and turns them into a ProfileRecord when it ends. finish
// reads the clock before anything else so the record excludes its own overhead, and it appends
// only when profiling is still on.
void ProfileScope::begin(std::string_view operation, std::string_view backend, std::uint64_t size) {
  operation_ = operation;
  backend_ = backend;
  context_ = thread_context();
  size_ = size;
  start_us_ = now_us();
  active_ = true;
}

void ProfileScope::finish() {
  const std::uint64_t end_us = now_us();  // first, before any copying or locking
  active_ = false;
  if (!profiling_enabled()) return;
  // context_ is moved out because the scope is done with it; active_ is already false, so no
  // second finish can read it.
  append_record(ProfileRecord{std::string(operation_), std::string(backend_), std::move(context_), size_, start_us_,
                              end_us});
}

}  // namespace tarnix::profiler
