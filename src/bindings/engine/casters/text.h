// Text arguments.
#pragma once

#include <string>

#include "bindings/engine/casters/caster.h"

namespace tarnix::binding {

template <>
struct Caster<std::string> {
  std::string value;
  bool load(PyObject* object);
  // Moves the text out, leaving the value moved-from, so call get() once per load.
  std::string get() { return std::move(value); }
};

}  // namespace tarnix::binding
