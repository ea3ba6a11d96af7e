/*
 * Passes a row-major float matrix product on caller addresses to backend_matmul_f32 after refusing
 * zero addresses.
 */
#include "core/raw/buffer_matmul.h"

#include "core/linalg/matmul.h"
#include "core/profiler/profile_scope.h"
#include "core/raw/raw_frame.h"

namespace tarnix::raw {

Result<void> array_matmul_2d_f32(std::uint64_t a_ptr, std::uint64_t b_ptr, std::uint64_t out_ptr, std::uint64_t m,
                                 std::uint64_t k, std::uint64_t n) {
  if (a_ptr == 0 || b_ptr == 0 || out_ptr == 0) return null_pointer("array_matmul_2d_f32");
  // There is no early return for a zero size, so a scope is always recorded. Its element count is
  // m*k*n: sizes 2, 3, 4 record 24.
  profiler::ProfileScope scope("matmul_2d", kScopeBackend, m * k * n);
  return backend_matmul_f32(f32_address(a_ptr), f32_address(b_ptr), f32_out_address(out_ptr), m, k, n);
}

}  // namespace tarnix::raw
