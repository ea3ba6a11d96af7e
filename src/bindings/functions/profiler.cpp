/*
 * Lists the five profiler module functions as binding rows, bound to functions in
 * tarnix::profiler.
 */
#include "bindings/engine/binding.h"
#include "bindings/functions/families.h"
#include "core/profiler/profile_context.h"
#include "core/profiler/profile_report.h"
#include "core/profiler/profiler_state.h"

namespace tarnix::binding {

FunctionRows profiler_functions() {
  using namespace tarnix::profiler;
  // The "context=None" in the last two signatures lets Python callers omit context.
  return {
      function<"enable_profiling()", &enable_profiling>(""),
      function<"disable_profiling()", &disable_profiling>(""),
      function<"clear_profile()", &clear_profile>(""),
      function<"get_profile_report(context=None)", &get_profile_report>(""),
      function<"set_profile_context(context=None)", &set_profile_context>(""),
  };
}

}  // namespace tarnix::binding
