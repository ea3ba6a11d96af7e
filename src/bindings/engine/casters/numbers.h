// Integers, floats and truth values.
#pragma once

#include <cstdint>

#include "bindings/engine/casters/caster.h"

namespace tarnix::binding {

template <>
struct Caster<std::uint64_t> : ValueCaster<std::uint64_t> {
  bool load(PyObject* object);
};

template <>
struct Caster<std::int64_t> : ValueCaster<std::int64_t> {
  bool load(PyObject* object);
};

// The interpreter's C long conversion with the range of a 32-bit long.
template <>
struct Caster<std::int32_t> : ValueCaster<std::int32_t> {
  bool load(PyObject* object);
};

template <>
struct Caster<std::uint8_t> : ValueCaster<std::uint8_t> {
  bool load(PyObject* object);
};


template <>
struct Caster<double> : ValueCaster<double> {
  bool load(PyObject* object) {
    value = PyFloat_AsDouble(object);
    return !(value == -1.0 && PyErr_Occurred());
  }
};

// The double narrowed to the nearest single-precision value.
template <>
struct Caster<float> : ValueCaster<float> {
  bool load(PyObject* object) {
    Caster<double> wide;
    if (!wide.load(object)) return false;
    value = static_cast<float>(wide.value);
    return true;
  }
};

// Exactly True or False, or a numpy boolean.
template <>
struct Caster<bool> : ValueCaster<bool> {
  bool load(PyObject* object);
};

}  // namespace tarnix::binding
