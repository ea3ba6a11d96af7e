// The Python class DataFrame.
#pragma once

#include "bindings/engine/objects.h"
#include "core/table/data_frame.h"

namespace tarnix::binding {

template <>
struct ClassInfo<table::DataFrame> {
  static constexpr std::string_view name = "DataFrame";
  static PyTypeObject* type();
};

}  // namespace tarnix::binding
