/*
 * Provides reductions over contiguous caller values. The float sum and the mean go to the CPU
 * backend. The int32 sum wraps on overflow, and from kParallelSumThreshold on it sums in parallel
 * chunks.
 */
#include "core/raw/buffer_sums.h"

#include "core/backend/cpu_backend.h"
#include "core/backend/cpu_sum.h"
#include "core/kernels/buffer/sum_i32_chunks.h"
#include "core/platform/system.h"
#include "core/profiler/profile_scope.h"
#include "core/raw/raw_frame.h"
#include "core/runtime/arena.h"

namespace tarnix::raw {
Result<float> array_sum_f32(std::uint64_t data_ptr, std::uint64_t count) {
  if (data_ptr == 0) return null_pointer("array_sum_f32");
  if (count == 0) return 0.0f;
  profiler::ProfileScope scope("sum", kScopeBackend, count);
  return cpu_backend().sum_f32(f32_address(data_ptr), count);
}

Result<float> array_mean_f32(std::uint64_t data_ptr, std::uint64_t count) {
  if (data_ptr == 0) return null_pointer("array_mean_f32");
  // Unlike the sum, which gives 0.0 for no values, a mean of no values is an error.
  if (count == 0) return empty_input("mean");
  profiler::ProfileScope scope("mean", kScopeBackend, count);
  return cpu_backend().mean_f32(f32_address(data_ptr), count);
}

Result<std::int32_t> array_sum_i32(std::uint64_t data_ptr, std::uint64_t count) {
  if (data_ptr == 0) return null_pointer("array_sum_i32");
  if (count == 0) return 0;
  profiler::ProfileScope scope("sum", kScopeBackend, count);
  // The lease is held for the whole sum, so any acquire nested on this thread during the call gets
  // an empty lease.
  ScratchArenaLease arena = scratch_arena_acquire();
  const unaligned_i32* values = i32_at(data_ptr);
  if (count < kParallelSumThreshold) return sum_i32_wrapping(values, count);
  const std::uint64_t processors = platform::logical_processor_count();
  // The chunk length is count divided by the processor count, rounded up: 10 values on 4
  // processors give 2 + 1 = 3.
  return sum_i32_parallel_chunks(values, count, count / processors + (count % processors != 0));
}

}  // namespace tarnix::raw
