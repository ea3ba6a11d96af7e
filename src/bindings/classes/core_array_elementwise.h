// The rows of CoreArray's element-wise methods, one per operation of
// core/ops/elementwise_list.h (defined in their own file, which the compiler
// can build beside the rest of the class).
#pragma once

#include "bindings/engine/python.h"
#include "core/ops/elementwise_list.h"

namespace tarnix::binding::elementwise_rows {

#define TARNIX_DECLARE_ROW(name, ...) PyMethodDef name();
TARNIX_ELEMENTWISE_BINARY(TARNIX_DECLARE_ROW)
TARNIX_ELEMENTWISE_UNARY(TARNIX_DECLARE_ROW)
TARNIX_ELEMENTWISE_ANY_DTYPE(TARNIX_DECLARE_ROW)
#undef TARNIX_DECLARE_ROW

}  // namespace tarnix::binding::elementwise_rows
