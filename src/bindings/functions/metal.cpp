/*
 * Lists metal_is_available and the eleven Metal operations as binding rows, each pairing a Python
 * signature with its native target. The order of the rows here does not matter, because module.cpp
 * reorders every row by name into the module's fixed order.
 */
#include <cstdint>
#include <vector>

#include "bindings/engine/binding.h"
#include "bindings/functions/families.h"
#include "core/backend/metal.h"

namespace tarnix::binding {
namespace {

using u64 = std::uint64_t;
using Ints = std::vector<std::int32_t>;

}  // namespace

// metal_operation's template arguments give each operation's Python argument types in signature
// order: u64 for pointers, counts and sizes, int32 for broadcast's op, and int32 vectors for shape
// and both stride lists.
FunctionRows metal_functions() {
  return {
      function<"metal_is_available()", &metal_is_available>(""),
      function<"metal_sum_f32(data_ptr, count)", &metal_operation<u64, u64>>(""),
      function<"metal_mean_f32(data_ptr, count)", &metal_operation<u64, u64>>(""),
      function<"metal_max_f32(data_ptr, count)", &metal_operation<u64, u64>>(""),
      function<"metal_min_f32(data_ptr, count)", &metal_operation<u64, u64>>(""),
      function<"metal_matmul_f32(a_ptr, b_ptr, c_ptr, m, k, n)", &metal_operation<u64, u64, u64, u64, u64, u64>>(""),
      function<"metal_add_f32(a_ptr, b_ptr, result_ptr, count)", &metal_operation<u64, u64, u64, u64>>(""),
      function<"metal_sub_f32(a_ptr, b_ptr, result_ptr, count)", &metal_operation<u64, u64, u64, u64>>(""),
      function<"metal_mul_f32(a_ptr, b_ptr, result_ptr, count)", &metal_operation<u64, u64, u64, u64>>(""),
      function<"metal_div_f32(a_ptr, b_ptr, result_ptr, count)", &metal_operation<u64, u64, u64, u64>>(""),
      function<"metal_transpose_f32(in_ptr, out_ptr, m, n)", &metal_operation<u64, u64, u64, u64>>(""),
      function<"metal_broadcast_op(op, a_ptr, b_ptr, out_ptr, shape, strides_a, strides_b, size, size_a, size_b)",
               &metal_operation<std::int32_t, u64, u64, u64, Ints, Ints, Ints, u64, u64, u64>>(""),
  };
}

}  // namespace tarnix::binding
