// The enumeration classes DType and RngAlgorithm: one shared member object per
// code, created with the class and never released.
#pragma once

#include "bindings/objects.h"
#include "core/array/dtype.h"

namespace tarnix::binding {

template <>
struct ClassInfo<DType> {
  static constexpr std::string_view name = "DType";
  static PyTypeObject* type();
};

template <>
struct ClassInfo<RngAlgorithm> {
  static constexpr std::string_view name = "RngAlgorithm";
  static PyTypeObject* type();
};

}  // namespace tarnix::binding
