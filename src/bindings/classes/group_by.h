// The Python class GroupBy: made only by DataFrame.groupby.
#pragma once

#include "bindings/engine/objects.h"
#include "core/table/group_by.h"

namespace tarnix::binding {

template <>
struct ClassInfo<table::GroupBy> {
  static constexpr std::string_view name = "GroupBy";
  static PyTypeObject* type();
};

}  // namespace tarnix::binding
