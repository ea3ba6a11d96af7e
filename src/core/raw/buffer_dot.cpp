/*
 * Computes the float dot product with dot_f32_in_order once the shared checks pass. A count of 0
 * returns +0.0 and records no scope.
 */
#include "core/raw/buffer_dot.h"

#include "core/kernels/buffer/dot_f32.h"
#include "core/profiler/profile_scope.h"
#include "core/raw/raw_frame.h"

namespace tarnix::raw {

Result<float> dot_product_f32(std::uint64_t a_ptr, std::uint64_t b_ptr, std::uint64_t count) {
  if (a_ptr == 0 || b_ptr == 0) return null_pointer("array_dot_product_f32");
  if (count == 0) return 0.0f;
  profiler::ProfileScope scope("dot_product", kScopeBackend, count);
  return dot_f32_in_order(f32_at(a_ptr), f32_at(b_ptr), count);
}

}  // namespace tarnix::raw
