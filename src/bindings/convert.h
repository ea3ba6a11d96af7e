// Typed conversions of Python arguments into body parameters (Caster<T>) and
// of body results into new Python objects (to_python). A failed load leaves a
// pending Python exception; the caller adds the "argument '...'" prefix.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "bindings/errors.h"
#include "bindings/objects.h"
#include "bindings/python.h"
#include "core/array/core_array.h"
#include "core/array/dtype.h"

namespace tarnix::binding {

template <typename T>
struct Caster;

// A plain value: value-initialised when the argument is omitted.
template <typename T>
struct ValueCaster {
  T value{};
  void set_default() { value = T{}; }
  T get() const { return value; }
};

// ---- integers ---------------------------------------------------------------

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

// ---- floats and truth values -----------------------------------------------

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

// ---- text --------------------------------------------------------------------

template <>
struct Caster<std::string> {
  std::string value;
  bool load(PyObject* object);
  void set_default() { value.clear(); }
  std::string get() { return std::move(value); }
};

// ---- sequences ------------------------------------------------------------------

// Refuses a str, requires the sequence protocol, reads items by iteration.
// Calls item(PyObject*) -> bool for each; reports the length hint first.
bool for_each_sequence_item(PyObject* object, void* context, void (*reserve)(void*, std::size_t),
                            bool (*item)(void*, PyObject*));

template <typename T>
struct Caster<std::vector<T>> {
  std::vector<T> value;
  bool load(PyObject* object) {
    return for_each_sequence_item(
        object, &value, [](void* v, std::size_t n) { static_cast<std::vector<T>*>(v)->reserve(n); },
        [](void* v, PyObject* item) {
          Caster<T> element;
          if (!element.load(item)) return false;
          static_cast<std::vector<T>*>(v)->push_back(element.get());
          return true;
        });
  }
  void set_default() { value.clear(); }
  std::vector<T> get() { return std::move(value); }
};

// ---- optional values -----------------------------------------------------------

template <typename T>
struct Caster<std::optional<T>> {
  Caster<T> inner;
  bool present = false;
  bool load(PyObject* object) {
    present = object != Py_None;
    return !present || inner.load(object);
  }
  void set_default() { present = false; }
  std::optional<T> get() {
    if (!present) return std::nullopt;
    return inner.get();
  }
};

// ---- instances of the module's classes ------------------------------------------------

// An instance parameter, tested and borrowed (shared, or exclusive for a
// non-const reference) for the rest of the call.
template <BoundClass Value, bool Exclusive>
struct InstanceCaster {
  Instance<Value>* instance = nullptr;
  BorrowGuard guard;
  bool load(PyObject* object) {
    if (!is_instance<Value>(object)) {
      raise_not_instance(object, ClassInfo<Value>::name);
      return false;
    }
    auto* candidate = instance_cast<Value>(object);
    if (!(Exclusive ? borrow_exclusive(candidate->borrow) : borrow_shared(candidate->borrow))) return false;
    guard = BorrowGuard(&candidate->borrow, Exclusive);
    instance = candidate;
    return true;
  }
  std::conditional_t<Exclusive, Value&, const Value&> get() { return instance->value; }
};

// A sequence of instances, each kept alive and borrowed shared until the call
// ends. The sequence need not hold its items: one that makes a new object for
// each index would otherwise free it while the body still reads it.
template <BoundClass Value>
struct Caster<std::vector<const Value*>> {
  std::vector<const Value*> value;
  std::vector<PyObject*> owned;     // strong references
  std::vector<BorrowGuard> guards;  // released before the references go

  Caster() = default;
  Caster(const Caster&) = delete;
  Caster& operator=(const Caster&) = delete;
  ~Caster() {
    guards.clear();
    for (PyObject* object : owned) Py_DECREF(object);
  }

  bool load(PyObject* object) {
    return for_each_sequence_item(
        object, this,
        [](void* self, std::size_t n) { static_cast<Caster*>(self)->value.reserve(n); },
        [](void* self_ptr, PyObject* item) {
          auto* self = static_cast<Caster*>(self_ptr);
          InstanceCaster<Value, false> element;
          if (!element.load(item)) return false;
          self->owned.push_back(item);
          Py_INCREF(item);
          self->guards.push_back(std::move(element.guard));
          self->value.push_back(&element.get());
          return true;
        });
  }
  std::vector<const Value*> get() { return value; }
};

// The small enumerations: an instance of their class, its code read under a
// borrow that ends at once.
template <typename Enum>
  requires std::is_enum_v<Enum> && BoundClass<Enum>
struct Caster<Enum> : ValueCaster<Enum> {
  bool load(PyObject* object) {
    InstanceCaster<Enum, false> member;
    if (!member.load(object)) return false;
    this->value = member.get();
    return true;
  }
};

// The caster of a body parameter of type P.
template <typename P>
struct CasterForT {
  using type = Caster<std::remove_cvref_t<P>>;
};
template <typename P>
  requires std::is_lvalue_reference_v<P> && BoundClass<std::remove_cvref_t<P>> &&
           (!std::is_enum_v<std::remove_cvref_t<P>>)
struct CasterForT<P> {
  using type = InstanceCaster<std::remove_cvref_t<P>, !std::is_const_v<std::remove_reference_t<P>>>;
};
template <typename P>
using CasterFor = typename CasterForT<P>::type;

// ---- results ---------------------------------------------------------------------------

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

template <typename T>
PyObject* to_python(std::vector<T>&& items) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(items.size()));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    PyObject* item = to_python(std::move(items[i]));
    if (!item) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SetItem(list, static_cast<Py_ssize_t>(i), item);  // steals item
  }
  return list;
}

}  // namespace tarnix::binding
