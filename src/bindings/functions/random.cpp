/*
 * Lists the two random-array module functions as binding rows.
 */
#include "bindings/classes/core_array.h"
#include "bindings/classes/rng_algorithm.h"
#include "bindings/engine/binding.h"
#include "bindings/functions/families.h"
#include "core/ops/random.h"

namespace tarnix::binding {

FunctionRows random_functions() {
  // The third template argument, PCG64, is the value used for algo when the caller omits it, which
  // the "..." in the signature stands for.
  return {
      function<"random_uniform_f32(shape, seed, algo=...)", &random_uniform_f32, RngAlgorithm::PCG64>(""),
      function<"random_normal_f32(shape, seed, algo=...)", &random_normal_f32, RngAlgorithm::PCG64>(""),
  };
}

}  // namespace tarnix::binding
