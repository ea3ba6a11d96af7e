// The Python class CoreArray.
#pragma once

#include "bindings/engine/objects.h"
#include "core/array/core_array.h"

namespace tarnix::binding {

template <>
struct ClassInfo<CoreArray> {
  static constexpr std::string_view name = "CoreArray";
  static PyTypeObject* type();
};

}  // namespace tarnix::binding
