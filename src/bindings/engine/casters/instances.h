// Instances of the module's classes, borrowed for the call; sequences of
// instances; the small enumerations; and CasterFor, the caster of a body
// parameter type.
#pragma once

#include <type_traits>
#include <vector>

#include "bindings/engine/casters/caster.h"
#include "bindings/engine/casters/sequences.h"
#include "bindings/engine/errors.h"
#include "bindings/engine/objects.h"

namespace tarnix::binding {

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

}  // namespace tarnix::binding
