// The module functions, one family a file; module.cpp puts every family's rows
// in the module's fixed order.
#pragma once

#include <vector>

#include "bindings/engine/python.h"

namespace tarnix::binding {

using FunctionRows = std::vector<PyMethodDef>;

FunctionRows text_functions();    // sum_as_string
FunctionRows random_functions();  // random_uniform_f32, random_normal_f32
FunctionRows table_functions();   // read_csv
FunctionRows backend_functions();  // set/get_backend_policy, get_math_backend_info, get_system_capabilities,
                                   // get_capabilities_summary
FunctionRows linalg_functions();  // explain_last_dispatch
FunctionRows raw_buffer_functions();  // the sixteen array_* functions on caller memory
FunctionRows profiler_functions();  // enable_profiling, disable_profiling, clear_profile, get_profile_report, set_profile_context
FunctionRows metal_functions();    // metal_is_available and the eleven metal_* operations
FunctionRows cuda_functions();     // cuda_is_available, cuda_add_f32
FunctionRows advisor_functions();  // recommend_backend, analyse_workload

}  // namespace tarnix::binding
