// Dictionaries keyed by text: a dict (or subclass) whose keys are str, each
// value converted by its type's caster (an instance is borrowed shared while
// it is copied). Items are kept in the dict's own order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bindings/engine/casters/caster.h"
#include "bindings/engine/casters/instances.h"
#include "bindings/engine/casters/text.h"
#include "bindings/engine/errors.h"

namespace tarnix::binding {

template <typename Value>
struct TextKeyed {
  std::vector<std::pair<std::string, Value>> items;
};

template <typename Value>
struct Caster<TextKeyed<Value>> {
  TextKeyed<Value> value;
  bool load(PyObject* object) {
    if (!PyDict_Check(object)) {
      raise_not_instance(object, "dict");
      return false;
    }
    value.items.reserve(static_cast<std::size_t>(PyDict_Size(object)));
    Py_ssize_t position = 0;
    PyObject* key;
    PyObject* item;
    while (PyDict_Next(object, &position, &key, &item)) {
      Caster<std::string> key_caster;
      if (!key_caster.load(key)) return false;
      CasterFor<const Value&> item_caster;
      if (!item_caster.load(item)) return false;
      value.items.emplace_back(key_caster.get(), Value(item_caster.get()));
    }
    return true;
  }
  TextKeyed<Value> get() { return std::move(value); }
};

}  // namespace tarnix::binding
