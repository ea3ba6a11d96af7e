/*
 * Lists the sixteen array_* module functions as binding rows. These functions work on caller
 * memory passed in as raw addresses with counts, or with shape and stride lists, and each is bound
 * to a function in tarnix::raw.
 */
#include "bindings/engine/binding.h"
#include "bindings/functions/families.h"
#include "core/raw/buffer_arithmetic.h"
#include "core/raw/buffer_dot.h"
#include "core/raw/buffer_matmul.h"
#include "core/raw/buffer_sums.h"
#include "core/raw/buffer_truth.h"
#include "core/raw/strided_reductions.h"

namespace tarnix::binding {

FunctionRows raw_buffer_functions() {
  using namespace tarnix::raw;
  // Both array_matmul_f32 and array_dot_product_f32 bind dot_product_f32, so they take the same
  // three arguments and return the same result; the two-dimensional product is
  // array_matmul_2d_f32. Row order here is not the module's order, which module.cpp sets by name.
  return {
      function<"array_all(data_ptr, count)", &array_all>(""),
      function<"array_any(data_ptr, count)", &array_any>(""),
      function<"array_sum_f32(data_ptr, count)", &array_sum_f32>(""),
      function<"array_sum_i32(data_ptr, count)", &array_sum_i32>(""),
      function<"array_mean_f32(data_ptr, count)", &array_mean_f32>(""),
      function<"array_matmul_f32(a_ptr, b_ptr, count)", &dot_product_f32>(""),
      function<"array_matmul_2d_f32(a_ptr, b_ptr, out_ptr, m, k, n)", &array_matmul_2d_f32>(""),
      function<"array_dot_product_f32(a_ptr, b_ptr, count)", &dot_product_f32>(""),
      function<"array_sum_f32_strided(data_ptr, shape, strides)", &array_sum_f32_strided>(""),
      function<"array_mean_f32_strided(data_ptr, shape, strides)", &array_mean_f32_strided>(""),
      function<"array_max_f32_strided(data_ptr, shape, strides)", &array_max_f32_strided>(""),
      function<"array_min_f32_strided(data_ptr, shape, strides)", &array_min_f32_strided>(""),
      function<"array_add_f32(a_ptr, b_ptr, out_ptr, count)", &array_add_f32>(""),
      function<"array_sub_f32(a_ptr, b_ptr, out_ptr, count)", &array_sub_f32>(""),
      function<"array_mul_f32(a_ptr, b_ptr, out_ptr, count)", &array_mul_f32>(""),
      function<"array_div_f32(a_ptr, b_ptr, out_ptr, count)", &array_div_f32>(""),
  };
}

}  // namespace tarnix::binding
