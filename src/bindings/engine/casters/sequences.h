// Sequences of values (a str is refused; items are read by iteration).
#pragma once

#include <cstddef>
#include <vector>

#include "bindings/engine/casters/caster.h"

namespace tarnix::binding {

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
  std::vector<T> get() { return std::move(value); }
};

}  // namespace tarnix::binding
