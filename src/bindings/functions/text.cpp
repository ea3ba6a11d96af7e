/*
 * Lists sum_as_string, the one text module function, as a binding row.
 */
#include "bindings/engine/binding.h"
#include "bindings/functions/families.h"
#include "core/base/text/decimal.h"

namespace tarnix::binding {

FunctionRows text_functions() {
  return {
      function<"sum_as_string(a, b)", &sum_as_string>(""),
  };
}

}  // namespace tarnix::binding
