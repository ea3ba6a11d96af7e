/*
 * Lists the two CUDA module functions as binding rows, each pairing a Python signature with the
 * native function it calls.
 */
#include "bindings/engine/binding.h"
#include "bindings/functions/families.h"
#include "core/platform/cuda_driver.h"
#include "core/raw/cuda_add.h"

namespace tarnix::binding {

FunctionRows cuda_functions() {
  return {
      function<"cuda_is_available()", &cuda::cuda_is_available>(""),
      function<"cuda_add_f32(a_ptr, b_ptr, out_ptr, count)", &raw::cuda_add_f32>(""),
  };
}

}  // namespace tarnix::binding
