/*
 * any and all share truth_test. It refuses a zero address, answers count 0 with a fixed value, and
 * times a byte scan that treats zero as false.
 */
#include "core/raw/buffer_truth.h"

#include <string_view>

#include "core/kernels/buffer/truth_scan.h"
#include "core/kernels/buffer/unaligned.h"
#include "core/profiler/profile_scope.h"
#include "core/raw/raw_frame.h"
#include "core/runtime/arena.h"

namespace tarnix::raw {
namespace {

Result<bool> truth_test(std::string_view function, std::string_view operation, bool empty_answer,
                        bool (*scan)(const std::uint8_t*, std::size_t), std::uint64_t data_ptr, std::uint64_t count) {
  if (data_ptr == 0) return null_pointer(function);
  // The fixed answers are the identities of the two tests: false for any and true for all.
  if (count == 0) return empty_answer;
  profiler::ProfileScope scope(operation, kScopeBackend, count);
  ScratchArenaLease arena = scratch_arena_acquire();  // held for the test, nothing placed in it
  return scan(bytes_at(data_ptr), count);
}

}  // namespace

Result<bool> array_any(std::uint64_t data_ptr, std::uint64_t count) {
  return truth_test("array_any", "any", false, &any_nonzero, data_ptr, count);
}

Result<bool> array_all(std::uint64_t data_ptr, std::uint64_t count) {
  return truth_test("array_all", "all", true, &all_nonzero, data_ptr, count);
}

}  // namespace tarnix::raw
