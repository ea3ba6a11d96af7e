// Body results into new Python objects (to_python).
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "bindings/engine/objects.h"
#include "core/array/dtype.h"

namespace tarnix::binding {

// The shared member object for an enumeration value (new reference).
PyObject* enum_member(DType value);
PyObject* enum_member(RngAlgorithm value);

inline PyObject* to_python(bool v) { return PyBool_FromLong(v); }
inline PyObject* to_python(double v) { return PyFloat_FromDouble(v); }
inline PyObject* to_python(float v) { return PyFloat_FromDouble(v); }
inline PyObject* to_python(std::uint64_t v) { return PyLong_FromUnsignedLongLong(v); }
inline PyObject* to_python(std::int64_t v) { return PyLong_FromLongLong(v); }
inline PyObject* to_python(std::int32_t v) { return PyLong_FromLong(v); }
inline PyObject* to_python(const std::string& v) {
  return PyUnicode_FromStringAndSize(v.data(), static_cast<Py_ssize_t>(v.size()));
}
inline PyObject* to_python(DType v) { return enum_member(v); }
inline PyObject* to_python(RngAlgorithm v) { return enum_member(v); }

template <BoundClass Value>
  requires(!std::is_enum_v<Value>)
PyObject* to_python(Value&& v) {
  return new_instance(std::move(v));
}

// A new list of the items, each converted in turn (moved from when the
// vector is an rvalue).
template <typename T>
inline constexpr bool kIsVector = false;
template <typename T>
inline constexpr bool kIsVector<std::vector<T>> = true;

template <typename Vector>
  requires kIsVector<std::remove_cvref_t<Vector>>
PyObject* to_python(Vector&& items) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    PyObject* item;
    if constexpr (std::is_lvalue_reference_v<Vector>) {
      item = to_python(items[i]);
    } else {
      item = to_python(std::move(items[i]));
    }
    if (!item) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SetItem(list, static_cast<Py_ssize_t>(i), item);  // steals item
  }
  return list;
}

}  // namespace tarnix::binding
