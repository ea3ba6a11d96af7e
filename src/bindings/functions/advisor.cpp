/*
 * Lists the two advisor functions exposed to Python; each row pairs a signature text with the core
 * function it calls and a docstring.
 */
#include "bindings/engine/binding.h"
#include "bindings/functions/families.h"
#include "core/backend/advisor.h"

namespace tarnix::binding {

FunctionRows advisor_functions() {
  return {
      function<"recommend_backend(flops, memory_bytes, is_batched)", &recommend_backend>(
          "Recommend ideal backend using Hardware Scoring"),
      function<"analyse_workload(matrix_size, small_threshold, gpu_threshold)", &analyse_workload>(
          "Run the optimizer and return the analysis report"),
  };
}

}  // namespace tarnix::binding
