// The small enumeration classes: one shared member object per code, created
// with the class, set as class attributes in code order and never released.
// Members compare equal to members of their class and to integers; int()
// gives the code. A class names its codes, docstring and type name in an
// EnumTable specialisation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "bindings/engine/binding.h"

namespace tarnix::binding {

// Specialised per enumeration: count, names, spec_name, doc.
template <typename Enum>
struct EnumTable;

template <typename Enum>
inline std::array<PyObject*, EnumTable<Enum>::count> members{};  // never released

template <typename Enum>
std::string enum_repr(Enum value) {
  std::string text(ClassInfo<Enum>::name);
  text += '.';
  text.append(EnumTable<Enum>::names[static_cast<int>(value)]);
  return text;
}

template <typename Enum>
std::int64_t enum_code(Enum value) {
  return static_cast<std::int64_t>(value);
}

// Equality with a member of the same class or with anything that converts to
// a 64-bit integer by its index conversion; NotImplemented otherwise.
template <typename Enum>
PyObject* enum_richcompare(PyObject* self, PyObject* other, int op) {
  return guarded<PyObject*>(nullptr, [&]() -> PyObject* {
    InstanceCaster<Enum, false> receiver;
    if (!receiver.load(self)) return nullptr;
    const std::int64_t code = static_cast<std::int64_t>(receiver.get());
    if (op != Py_EQ && op != Py_NE) Py_RETURN_NOTIMPLEMENTED;
    std::int64_t other_code = 0;
    if (is_instance<Enum>(other)) {
      InstanceCaster<Enum, false> operand;
      if (!operand.load(other)) {
        PyErr_Clear();
        Py_RETURN_NOTIMPLEMENTED;
      }
      other_code = static_cast<std::int64_t>(operand.get());
    } else {
      Caster<std::int64_t> integer;
      if (!integer.load(other)) {
        PyErr_Clear();
        Py_RETURN_NOTIMPLEMENTED;
      }
      other_code = integer.value;
    }
    return PyBool_FromLong((code == other_code) == (op == Py_EQ));
  });
}

template <typename Enum>
PyTypeObject* create_enum_class(PyGetSetDef* getset) {
  using T = Class<Enum>;
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(EnumTable<Enum>::doc)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<Enum>)},
      {Py_tp_repr, reinterpret_cast<void*>(&T::template slot<&enum_repr<Enum>>)},
      {Py_nb_int, reinterpret_cast<void*>(&T::template slot<&enum_code<Enum>>)},
      {Py_tp_richcompare, reinterpret_cast<void*>(&enum_richcompare<Enum>)},
      {Py_tp_hash, reinterpret_cast<void*>(&PyObject_HashNotImplemented)},
      // Without getters this entry ends the list early.
      {getset ? Py_tp_getset : 0, getset},
      {0, nullptr},
  };
  PyType_Spec spec = {EnumTable<Enum>::spec_name, static_cast<int>(sizeof(Instance<Enum>)), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

// The class with its members as class attributes, in code order.
template <typename Enum>
PyTypeObject* enum_class(PyGetSetDef* getset) {
  static PyTypeObject* cached = nullptr;
  if (cached) return cached;
  PyTypeObject* type = create_enum_class<Enum>(getset);
  if (!type) return nullptr;
  auto alloc = reinterpret_cast<allocfunc>(PyType_GetSlot(type, Py_tp_alloc));
  for (int code = 0; code < EnumTable<Enum>::count; ++code) {
    PyObject* member = alloc(type, 0);
    if (!member) return nullptr;
    auto* instance = instance_cast<Enum>(member);
    new (&instance->borrow) BorrowFlag(0);
    instance->value = static_cast<Enum>(code);
    const std::string name(EnumTable<Enum>::names[code]);
    if (PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), name.c_str(), member) < 0) return nullptr;
    members<Enum>[code] = member;
  }
  cached = type;
  return cached;
}

template <typename Enum>
PyObject* member_reference(Enum value) {
  if (!ClassInfo<Enum>::type()) return nullptr;
  PyObject* member = members<Enum>[static_cast<int>(value)];
  Py_INCREF(member);
  return member;
}

}  // namespace tarnix::binding
