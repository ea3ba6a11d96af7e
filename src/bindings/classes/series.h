// The Python class Series.
#pragma once

#include "bindings/engine/objects.h"
#include "core/table/series.h"

namespace tarnix::binding {

template <>
struct ClassInfo<table::Series> {
  static constexpr std::string_view name = "Series";
  static PyTypeObject* type();
};

}  // namespace tarnix::binding
