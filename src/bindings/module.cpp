// The module: its definition, the execution step that fills it, the function
// table and __all__.
#include "bindings/binding.h"
#include "bindings/core_array_class.h"
#include "bindings/enum_classes.h"
#include "core/ops/random.h"
#include "core/base/text/decimal.h"

namespace tarnix::binding {
namespace {

// The module functions, in registration order.
PyMethodDef* function_table() {
  static PyMethodDef* rows = new PyMethodDef[]{
      function<"sum_as_string(a, b)", &sum_as_string>(""),
      function<"random_uniform_f32(shape, seed, algo=...)", &tarnix::random_uniform_f32>(""),
      function<"random_normal_f32(shape, seed, algo=...)", &tarnix::random_normal_f32>(""),
      {},
  };
  return rows;
}

// Appends name to __all__ (creating the list when there is none), then sets
// the attribute. -1 with an exception on failure.
int add_to_module(PyObject* module, PyObject* name, PyObject* value) {
  static PyObject* all_name = nullptr;  // process-wide, never released
  if (!all_name && !(all_name = PyUnicode_InternFromString("__all__"))) return -1;
  PyObject* all = PyObject_GetAttr(module, all_name);
  if (!all) {
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    all = PyList_New(0);
    if (!all) return -1;
    if (PyObject_SetAttr(module, all_name, all) < 0) {
      Py_DECREF(all);
      return -1;
    }
  }
  if (!PyList_Check(all)) {
    raise_not_instance(all, "list");
    Py_DECREF(all);
    return -1;
  }
  const int appended = PyList_Append(all, name);
  Py_DECREF(all);
  if (appended < 0) return -1;
  return PyObject_SetAttr(module, name, value);
}

int add_functions(PyObject* module) {
  PyObject* module_name = PyModule_GetNameObject(module);
  if (!module_name) return -1;
  int status = 0;
  for (PyMethodDef* row = function_table(); row->ml_name && status == 0; ++row) {
    PyObject* function = PyCFunction_NewEx(row, module, module_name);
    if (!function) {
      status = -1;
      break;
    }
    PyObject* name = PyObject_GetAttrString(function, "__name__");
    if (!name) {
      status = -1;
    } else if (!PyUnicode_Check(name)) {
      raise_not_instance(name, "str");
      status = -1;
    } else {
      status = add_to_module(module, name, function);
    }
    Py_XDECREF(name);
    Py_DECREF(function);
  }
  Py_DECREF(module_name);
  return status;
}

template <typename Value>
int add_class(PyObject* module) {
  PyTypeObject* type = ClassInfo<Value>::type();
  if (!type) return -1;
  const std::string text(ClassInfo<Value>::name);
  PyObject* name = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (!name) return -1;
  const int status = add_to_module(module, name, reinterpret_cast<PyObject*>(type));
  Py_DECREF(name);
  return status;
}

int module_exec(PyObject* module) {
  return guarded<int>(-1, [&] {
    if (!PyModule_Check(module)) {
      raise_not_instance(module, "module");
      return -1;
    }
    if (add_functions(module) < 0) return -1;
    if (add_class<CoreArray>(module) < 0) return -1;
    if (add_class<DType>(module) < 0) return -1;
    if (add_class<RngAlgorithm>(module) < 0) return -1;
    return 0;
  });
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&module_exec)},
    {0, nullptr},
};

PyModuleDef module_definition = {
    PyModuleDef_HEAD_INIT,
    "_tarnix_ext",
    "A Python module implemented natively in C++.\n"
    "\n"
    "It exports native functions to Python through its own binding layer.\n"
    "All function signatures use raw pointers for zero-copy performance.",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace tarnix::binding

extern "C" PyMODINIT_FUNC PyInit__tarnix_ext(void) {
  return PyModuleDef_Init(&tarnix::binding::module_definition);
}
