/*
 * Lists the single linear-algebra module function, explain_last_dispatch, as one binding row.
 */
#include "bindings/engine/binding.h"
#include "bindings/functions/families.h"
#include "core/linalg/matmul_dispatch.h"

namespace tarnix::binding {

FunctionRows linalg_functions() {
  return {
      function<"explain_last_dispatch()", &explain_last_dispatch>(""),
  };
}

}  // namespace tarnix::binding
