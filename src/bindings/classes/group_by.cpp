#include "bindings/classes/group_by.h"

#include "bindings/classes/data_frame.h"
#include "bindings/engine/binding.h"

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
  PyType_Slot slots[] = {
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<GroupBy>)},
      {Py_tp_methods, methods()},
      {0, nullptr},
  };
  PyType_Spec spec = {"builtins.GroupBy", static_cast<int>(sizeof(Instance<GroupBy>)), 0,
                      Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, slots};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

}  // namespace

PyTypeObject* ClassInfo<GroupBy>::type() {
  static PyTypeObject* cached = nullptr;  // process-wide, never released
  if (!cached) cached = create();
  return cached;
}

}  // namespace tarnix::binding
