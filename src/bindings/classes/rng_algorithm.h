// The Python class RngAlgorithm.
#pragma once

#include "bindings/engine/objects.h"
#include "core/array/dtype.h"

namespace tarnix::binding {

template <>
struct ClassInfo<RngAlgorithm> {
  static constexpr std::string_view name = "RngAlgorithm";
  static PyTypeObject* type();
};

}  // namespace tarnix::binding
