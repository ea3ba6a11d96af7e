// Creating a bound class from its parts: the type name "builtins.{name}", the
// instance layout and deallocation of Instance<Value>, no subclassing, and a
// constructor only where one is given (otherwise Python code cannot create
// instances). A class object is created once, on first need, and kept for the
// life of the process.
#pragma once

#include <string>
#include <vector>

#include "bindings/engine/objects.h"

namespace tarnix::binding {

// The parts of a class; null parts are left out.
struct ClassParts {
  const char* doc = nullptr;
  void* construct = nullptr;  // tp_new
  void* repr = nullptr;       // tp_repr
  PyGetSetDef* getters = nullptr;
  PyMethodDef* methods = nullptr;
};

template <BoundClass Value>
PyTypeObject* create_class_type(const ClassParts& parts) {
  static const std::string name = "builtins." + std::string(ClassInfo<Value>::name);  // kept for the type
  std::vector<PyType_Slot> slots;
  if (parts.doc) slots.push_back({Py_tp_doc, const_cast<char*>(parts.doc)});
  if (parts.construct) slots.push_back({Py_tp_new, parts.construct});
  slots.push_back({Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<Value>)});
  if (parts.repr) slots.push_back({Py_tp_repr, parts.repr});
  if (parts.getters) slots.push_back({Py_tp_getset, parts.getters});
  if (parts.methods) slots.push_back({Py_tp_methods, parts.methods});
  slots.push_back({0, nullptr});
  const unsigned flags = Py_TPFLAGS_DEFAULT | (parts.construct ? 0 : Py_TPFLAGS_DISALLOW_INSTANTIATION);
  PyType_Spec spec = {name.c_str(), static_cast<int>(sizeof(Instance<Value>)), 0, flags, slots.data()};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

// The class object: made by `create` on the first call that succeeds.
template <BoundClass Value>
PyTypeObject* cached_class_type(PyTypeObject* (*create)()) {
  static PyTypeObject* cached = nullptr;  // process-wide, never released
  if (!cached) cached = create();
  return cached;
}

}  // namespace tarnix::binding
