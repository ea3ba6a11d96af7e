/*
 * Defines the element-wise method rows by expanding the three operation lists of
 * elementwise_list.h with row macros, giving one function per entry. Binary entries get a "(self,
 * other)" signature, unary and any-dtype entries get "(self)", and each row binds
 * tarnix::<name>_method.
 */
#include "bindings/classes/core_array_elementwise.h"

#include "bindings/classes/core_array.h"
#include "bindings/engine/binding.h"
#include "core/ops/elementwise.h"

namespace tarnix::binding::elementwise_rows {
namespace {
using T = Class<CoreArray>;
}  // namespace

#define TARNIX_BINARY_ROW(name, word, Rule, doc) \
  PyMethodDef name() { return T::method<#name "($self, other)", &tarnix::name##_method>(doc); }
#define TARNIX_UNARY_ROW(name, word, Rule, doc) \
  PyMethodDef name() { return T::method<#name "($self)", &tarnix::name##_method>(doc); }
#define TARNIX_ANY_DTYPE_ROW(name, Rule, doc) TARNIX_UNARY_ROW(name, "", Rule, doc)
TARNIX_ELEMENTWISE_BINARY(TARNIX_BINARY_ROW)
TARNIX_ELEMENTWISE_UNARY(TARNIX_UNARY_ROW)
TARNIX_ELEMENTWISE_ANY_DTYPE(TARNIX_ANY_DTYPE_ROW)
#undef TARNIX_BINARY_ROW
#undef TARNIX_UNARY_ROW
#undef TARNIX_ANY_DTYPE_ROW

}  // namespace tarnix::binding::elementwise_rows
