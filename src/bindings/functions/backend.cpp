/*
 * Builds the function rows for backend selection and reporting: a setter and a getter for the
 * backend policy, and three functions that return backend and system information.
 */
#include "bindings/engine/binding.h"
#include "bindings/functions/families.h"
#include "core/backend/backend_policy.h"
#include "core/backend/reports.h"

namespace tarnix::binding {

FunctionRows backend_functions() {
  return {
      function<"set_backend_policy(policy)", &set_backend_policy>(""),
      function<"get_backend_policy()", &backend_policy_code>(""),
      function<"get_math_backend_info()", &math_backend_info_report>(
          "Return information about the currently selected math backend.\n"
          "\n"
          "Returns a dict with keys:\n"
          "  - backend (str): \"MKL\" | \"AOCL\" | \"Accelerate\" | \"OpenBLAS\" | \"RustParallel\"\n"
          "  - vendor  (str): \"Intel\" | \"AMD\" | \"Apple Silicon\" | \"Unknown\"\n"
          "  - threads (int): thread count for a 2048x2048 matmul\n"
          "  - hyperthreading (bool): whether HT/SMT is active\n"
          "  - brand   (str): CPU brand string"),
      function<"get_system_capabilities()", &system_capabilities_report>("Get system capabilities as a Python dict"),
      function<"get_capabilities_summary()", &capabilities_summary_report>(
          "Get a human-readable summary of system capabilities"),
  };
}

}  // namespace tarnix::binding
