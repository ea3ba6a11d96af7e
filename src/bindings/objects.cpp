/*
 * Builds a class object from a type spec with PyType_FromSpec, which returns null with an
 * exception set on failure.
 */
#include "bindings/objects.h"

namespace tarnix::binding {

PyTypeObject* create_class(PyType_Spec* spec) {
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(spec));
}

}  // namespace tarnix::binding
