// Optional values: None or an omitted argument is absent.
#pragma once

#include <optional>

#include "bindings/engine/casters/caster.h"

namespace tarnix::binding {

template <typename T>
struct Caster<std::optional<T>> {
  Caster<T> inner;
  bool present = false;
  bool load(PyObject* object) {
    present = object != Py_None;
    return !present || inner.load(object);
  }
  void set_absent() { present = false; }
  std::optional<T> get() {
    if (!present) return std::nullopt;
    return inner.get();
  }
};

}  // namespace tarnix::binding
