// Instances of the module's classes: the interpreter's object header, the
// borrow flag and one value. Each class is created once per process and cached.
#pragma once

#include <new>
#include <string_view>
#include <utility>

#include "bindings/engine/borrow.h"
#include "bindings/engine/python.h"

namespace tarnix::binding {

template <typename Value>
struct Instance {
  PyObject header;
  BorrowFlag borrow;
  Value value;
};

// Specialised by each class file: `name` and `type()`, which returns the cached
// class object (creating it on first need; null with an exception on failure).
template <typename Value>
struct ClassInfo;

template <typename Value>
concept BoundClass = requires {
  { ClassInfo<Value>::name } -> std::convertible_to<std::string_view>;
  { ClassInfo<Value>::type() } -> std::same_as<PyTypeObject*>;
};

template <typename Value>
Instance<Value>* instance_cast(PyObject* object) {
  return reinterpret_cast<Instance<Value>*>(object);
}

// Whether object is an instance of the class (or a subclass). Null type: false.
template <BoundClass Value>
bool is_instance(PyObject* object) {
  PyTypeObject* type = ClassInfo<Value>::type();
  if (!type) {
    PyErr_Clear();
    return false;
  }
  return PyObject_TypeCheck(object, type);
}

// A new Python instance of the class holding the value (moved in).
template <BoundClass Value>
PyObject* new_instance(Value&& value) {
  PyTypeObject* type = ClassInfo<Value>::type();
  if (!type) return nullptr;
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  PyObject* object = alloc(type, 0);
  if (!object) return nullptr;  // the value is released by its owner
  auto* instance = instance_cast<Value>(object);
  new (&instance->borrow) BorrowFlag(0);
  new (&instance->value) Value(std::move(value));
  return object;
}

// The release step of every class: the value, then the instance.
template <typename Value>
void dealloc_instance(PyObject* object) {
  auto* instance = instance_cast<Value>(object);
  instance->value.~Value();
  instance->borrow.~BorrowFlag();
  PyTypeObject* type = Py_TYPE(object);
  auto free_slot = reinterpret_cast<freefunc>(PyType_GetSlot(type, Py_tp_free));
  free_slot(object);
  Py_DECREF(type);
}

}  // namespace tarnix::binding
