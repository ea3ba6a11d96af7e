// The Python class DType.
#pragma once

#include "bindings/engine/objects.h"
#include "core/array/dtype.h"

namespace tarnix::binding {

template <>
struct ClassInfo<DType> {
  static constexpr std::string_view name = "DType";
  static PyTypeObject* type();
};

}  // namespace tarnix::binding
