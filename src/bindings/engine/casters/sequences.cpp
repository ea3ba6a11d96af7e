#include "bindings/engine/casters/sequences.h"

#include <algorithm>
#include <memory>

#include "bindings/engine/errors.h"

namespace tarnix::binding {

bool for_each_sequence_item(PyObject* object, void* context, void (*reserve)(void*, std::size_t),
                            bool (*item)(void*, PyObject*)) {
  if (PyUnicode_Check(object)) {
    raise_type_error("Can't extract `str` to `Vec`");
    return false;
  }
  if (!PySequence_Check(object)) {
    raise_not_instance(object, "Sequence");
    return false;
  }
  // The reported length is only a hint for the first reservation.
  const Py_ssize_t hint = PySequence_Size(object);
  if (hint < 0) {
    PyErr_Clear();
  } else {
    reserve(context, std::min<std::size_t>(static_cast<std::size_t>(hint), std::size_t{1} << 24));
  }
  // Owned references, so that a std::bad_alloc thrown by `item` leaks neither.
  struct Release {
    void operator()(PyObject* o) const { Py_DECREF(o); }
  };
  using Owned = std::unique_ptr<PyObject, Release>;
  const Owned iterator(PyObject_GetIter(object));
  if (!iterator) return false;
  while (const Owned element{PyIter_Next(iterator.get())}) {
    if (!item(context, element.get())) return false;
  }
  return !PyErr_Occurred();
}

}  // namespace tarnix::binding
