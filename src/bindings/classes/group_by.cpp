/*
 * Exposes table::GroupBy with just sum and mean, each bound straight to its member function;
 * create fills in only the method table and leaves the other ClassParts fields at their defaults.
 */
#include "bindings/classes/group_by.h"

#include "bindings/classes/data_frame.h"
#include "bindings/engine/binding.h"
#include "bindings/engine/class_type.h"

namespace tarnix::binding {
namespace {

using table::GroupBy;
using T = Class<GroupBy>;

PyMethodDef* methods() {
  static PyMethodDef rows[] = {
      T::method<"sum($self)", &GroupBy::sum>(""),
      T::method<"mean($self)", &GroupBy::mean>(""),
      {},
  };
  return rows;
}

PyTypeObject* create() {
  ClassParts parts;
  parts.methods = methods();
  return create_class_type<GroupBy>(parts);
}

}  // namespace

PyTypeObject* ClassInfo<GroupBy>::type() { return cached_class_type<GroupBy>(&create); }

}  // namespace tarnix::binding
