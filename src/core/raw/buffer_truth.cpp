#include "core/raw/buffer_truth.h"

#include "core/kernels/buffer/truth_scan.h"
#include "core/kernels/buffer/unaligned.h"
#include "core/profiler/profile_scope.h"
#include "core/raw/raw_frame.h"
#include "core/runtime/arena.h"

namespace tarnix::raw {

Result<bool> array_any(std::uint64_t data_ptr, std::uint64_t count) {
  if (data_ptr == 0) return null_pointer("array_any");
  if (count == 0) return false;
  profiler::ProfileScope scope("any", kScopeBackend, count);
  ScratchArenaLease arena = scratch_arena_acquire();
  return any_nonzero(bytes_at(data_ptr), count);
}

Result<bool> array_all(std::uint64_t data_ptr, std::uint64_t count) {
  if (data_ptr == 0) return null_pointer("array_all");
  if (count == 0) return true;
  profiler::ProfileScope scope("all", kScopeBackend, count);
  ScratchArenaLease arena = scratch_arena_acquire();
  return all_nonzero(bytes_at(data_ptr), count);
}

}  // namespace tarnix::raw
