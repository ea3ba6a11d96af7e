// The module functions, one family a file; module.cpp puts every family's rows
// in the module's fixed order.
#pragma once

#include <vector>

#include "bindings/engine/python.h"

namespace tarnix::binding {

using FunctionRows = std::vector<PyMethodDef>;

FunctionRows text_functions();    // sum_as_string
FunctionRows random_functions();  // random_uniform_f32, random_normal_f32

}  // namespace tarnix::binding
