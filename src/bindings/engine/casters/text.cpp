/*
 * Converts a Python str into a std::string of its UTF-8 bytes, refusing any other type.
 */
#include "bindings/engine/casters/text.h"

#include "bindings/engine/errors.h"

namespace tarnix::binding {

bool Caster<std::string>::load(PyObject* object) {
  if (!PyUnicode_Check(object)) {
    raise_not_instance(object, "str");
    return false;
  }
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(object, &size);
  if (!utf8) return false;
  // The explicit size keeps embedded NUL characters.
  value.assign(utf8, static_cast<std::size_t>(size));
  return true;
}

}  // namespace tarnix::binding
