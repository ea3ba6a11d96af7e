// A Record into a new dict whose keys keep the record's order.
#pragma once

#include "bindings/engine/casters/results.h"
#include "core/base/record.h"

namespace tarnix::binding {

inline PyObject* to_python(const Record& record) {
  PyObject* dict = PyDict_New();
  if (!dict) return nullptr;
  for (const Field& field : record.fields) {
    PyObject* value = std::visit([](const auto& v) { return to_python(v); }, field.value);
    if (!value) {
      Py_DECREF(dict);
      return nullptr;
    }
    const int status = PyDict_SetItemString(dict, field.key.c_str(), value);
    Py_DECREF(value);
    if (status < 0) {
      Py_DECREF(dict);
      return nullptr;
    }
  }
  return dict;
}

}  // namespace tarnix::binding
