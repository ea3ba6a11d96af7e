/*
 * Converts Python objects into fixed-width integers and truth values for the casters. Each integer
 * loader first applies the object's index conversion, so objects defining __index__ are accepted
 * and floats are refused. The narrower loaders reuse a wider one and then add their own range
 * check. On failure every load leaves a Python exception pending and returns false.
 */
#include "bindings/engine/casters/numbers.h"

#include "bindings/engine/errors.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tarnix::binding {

bool Caster<std::uint64_t>::load(PyObject* object) {
  PyObject* index = PyNumber_Index(object);
  if (!index) return false;
  value = PyLong_AsUnsignedLongLong(index);
  Py_DECREF(index);
  // All ones (2^64-1) is both a valid result and the error marker, so only a pending exception
  // means failure; a negative int fails here with OverflowError.
  return !(value == static_cast<std::uint64_t>(-1) && PyErr_Occurred());
}

bool Caster<std::int64_t>::load(PyObject* object) {
  PyObject* index = PyNumber_Index(object);
  if (!index) return false;
  value = PyLong_AsLongLong(index);
  Py_DECREF(index);
  return !(value == -1 && PyErr_Occurred());
}

bool Caster<std::int32_t>::load(PyObject* object) {
  PyObject* index = PyNumber_Index(object);
  if (!index) return false;
  const long wide = PyLong_AsLong(index);
  Py_DECREF(index);
  if (wide == -1 && PyErr_Occurred()) return false;
  // long may be 64 bits wide, so a value such as 2^31 gets through PyLong_AsLong and is refused
  // only by this check.
  if (wide < INT32_MIN || wide > INT32_MAX) {
    PyErr_SetString(PyExc_OverflowError, "Python int too large to convert to C long");
    return false;
  }
  value = static_cast<std::int32_t>(wide);
  return true;
}

bool Caster<std::uint8_t>::load(PyObject* object) {
  Caster<std::int32_t> wide;
  if (!wide.load(object)) return false;
  // Negative values and values above 255 are refused here; values outside int32 have already
  // failed in the wider load with its own message.
  if (wide.value < 0 || wide.value > 255) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    return false;
  }
  value = static_cast<std::uint8_t>(wide.value);
  return true;
}

namespace {

// A numpy boolean: a type whose module is "numpy" and whose name is "bool_" or "bool".
bool is_numpy_bool(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  PyObject* name = PyType_GetName(type);
  if (!name) {
    PyErr_Clear();
    return false;
  }
  const char* name_text = PyUnicode_AsUTF8AndSize(name, nullptr);
  // A null name_text means the UTF-8 conversion failed; its error is cleared just below, along
  // with the mismatch case.
  const bool name_matches = name_text && (std::strcmp(name_text, "bool_") == 0 || std::strcmp(name_text, "bool") == 0);
  Py_DECREF(name);
  if (!name_matches) {
    PyErr_Clear();
    return false;
  }
  PyObject* module = PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__module__");
  if (!module) {
    PyErr_Clear();
    return false;
  }
  // A __module__ that is not a str counts as not numpy.
  const char* module_text = PyUnicode_Check(module) ? PyUnicode_AsUTF8AndSize(module, nullptr) : nullptr;
  const bool is_numpy = module_text && std::strcmp(module_text, "numpy") == 0;
  Py_DECREF(module);
  // Clears any error left by the UTF-8 conversion, so a false answer never leaves an exception
  // pending.
  PyErr_Clear();
  return is_numpy;
}

}  // namespace

bool Caster<bool>::load(PyObject* object) {
  // Compared by identity with the two singletons, so the int 1 or another int subclass is refused.
  if (object == Py_True || object == Py_False) {
    value = object == Py_True;
    return true;
  }
  if (is_numpy_bool(object)) {
    // PyObject_IsTrue returns -1 with an exception set when the object's truth test fails.
    const int truth = PyObject_IsTrue(object);
    if (truth < 0) return false;
    value = truth != 0;
    return true;
  }
  raise_not_instance(object, "bool");
  return false;
}

}  // namespace tarnix::binding
