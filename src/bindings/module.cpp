// The module: its definition, the execution step that fills it with the
// functions in their fixed order and the classes, and __all__.
#include <stdexcept>
#include <string_view>
#include <vector>

#include "bindings/classes/core_array.h"
#include "bindings/classes/data_frame.h"
#include "bindings/classes/dtype.h"
#include "bindings/classes/group_by.h"
#include "bindings/classes/rng_algorithm.h"
#include "bindings/classes/series.h"
#include "bindings/engine/binding.h"
#include "bindings/functions/families.h"

namespace tarnix::binding {
namespace {

// The module functions' names in registration order (and in __all__).
constexpr std::string_view kFunctionOrder[] = {
    "array_all", "array_any", "array_sum_f32", "array_sum_i32", "array_mean_f32", "array_matmul_f32",
    "array_matmul_2d_f32", "array_dot_product_f32", "array_sum_f32_strided", "array_mean_f32_strided",
    "array_max_f32_strided", "array_min_f32_strided", "set_backend_policy", "get_backend_policy",
    "explain_last_dispatch", "get_math_backend_info", "array_add_f32", "array_sub_f32", "array_mul_f32",
    "array_div_f32", "enable_profiling", "disable_profiling", "clear_profile", "get_profile_report",
    "set_profile_context", "metal_is_available", "metal_sum_f32", "metal_mean_f32", "metal_max_f32",
    "metal_min_f32", "metal_matmul_f32", "metal_add_f32", "metal_sub_f32", "metal_mul_f32", "metal_div_f32",
    "metal_transpose_f32", "metal_broadcast_op", "cuda_is_available", "cuda_add_f32",
    "get_system_capabilities", "get_capabilities_summary", "recommend_backend", "analyse_workload",
    "sum_as_string", "random_uniform_f32", "random_normal_f32", "read_csv",
};

// Every family's rows.
FunctionRows all_function_rows() {
  // Rows are gathered here in family order; function_table then puts them in kFunctionOrder.
  FunctionRows rows;
  // One family a line.
  static constexpr FunctionRows (*kFamilies[])() = {
      &text_functions,
      &random_functions,
      &table_functions,
      &backend_functions,
      &linalg_functions,
      &raw_buffer_functions,
      &profiler_functions,
      &metal_functions,
      &cuda_functions,
      &advisor_functions,
  };
  // Each family builds its rows afresh on every call; function_table calls this function once.
  for (FunctionRows (*family)() : kFamilies) {
    FunctionRows more = family();
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}

// The rows in registration order, closed by an empty row; built once and kept
// for the life of the process. A row whose name is not in the order is a
// mistake in this file, reported by the import.
PyMethodDef* function_table() {
  // The lambda runs once, on the first call (C++ guards this static's initialization). If the
  // lambda throws, the static stays uninitialized, and the next call runs the lambda again.
  static PyMethodDef* table = [] {
    FunctionRows rows = all_function_rows();
    // The vector is never freed, because each function object made by PyCFunction_NewEx keeps a
    // pointer to its row, so the rows must outlive every such function.
    auto* ordered = new std::vector<PyMethodDef>;
    for (std::string_view name : kFunctionOrder) {
      for (const PyMethodDef& row : rows) {
        // A name in the order with no matching row adds nothing. A row whose name is absent from
        // the order is skipped here, and the size check below then fails.
        if (name == row.ml_name) ordered->push_back(row);
      }
    }
    if (ordered->size() != rows.size()) throw std::logic_error("a module function is missing from the order");
    // The zeroed row has a null ml_name, which is the end marker that add_functions' loop stops
    // at.
    ordered->push_back({});
    return ordered->data();
  }();
  return table;
}

// Appends name to __all__ (creating the list when there is none), then sets
// the attribute. -1 with an exception on failure.
int add_to_module(PyObject* module, PyObject* name, PyObject* value) {
  // Failed interning leaves this null, so the next call tries again.
  static PyObject* all_name = nullptr;  // process-wide, never released
  if (!all_name && !(all_name = PyUnicode_InternFromString("__all__"))) return -1;
  PyObject* all = PyObject_GetAttr(module, all_name);
  if (!all) {
    // Only a missing __all__ leads to a new list being made; any other lookup error is passed up.
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return -1;
    PyErr_Clear();
    all = PyList_New(0);
    if (!all) return -1;
    // The module takes its own reference to the list, and ours is released after the append.
    if (PyObject_SetAttr(module, all_name, all) < 0) {
      Py_DECREF(all);
      return -1;
    }
  }
  // Anything already stored as __all__ must be a list, or the call fails through
  // raise_not_instance.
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
  // This is a new reference, given to each function as its module name and released at the end.
  PyObject* module_name = PyModule_GetNameObject(module);
  if (!module_name) return -1;
  int status = 0;
  // The loop stops at the end-marker row or at the first failure. Functions added before a failure
  // stay on the module.
  for (PyMethodDef* row = function_table(); row->ml_name && status == 0; ++row) {
    // The module is bound as the function's self, and the function keeps a pointer to its row in
    // the static table.
    PyObject* function = PyCFunction_NewEx(row, module, module_name);
    if (!function) {
      status = -1;
      break;
    }
    // The name is read back from the function object instead of from ml_name, so __all__ and the
    // attribute get a Python str.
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
    // After SetAttr the module holds its own reference, so this one is dropped.
    Py_DECREF(function);
  }
  Py_DECREF(module_name);
  return status;
}

template <typename Value>
int add_class(PyObject* module) {
  // A null type is returned as -1.
  PyTypeObject* type = ClassInfo<Value>::type();
  if (!type) return -1;
  const std::string text(ClassInfo<Value>::name);
  // The length is passed explicitly, so the name text needs no terminating null.
  PyObject* name = PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (!name) return -1;
  const int status = add_to_module(module, name, reinterpret_cast<PyObject*>(type));
  Py_DECREF(name);
  return status;
}

// Functions are added first, then the six classes in the order below, so __all__ lists them in
// that same order. The first failure stops the sequence with -1.
int module_exec(PyObject* module) {
  return guarded<int>(-1, [&] {
    if (!PyModule_Check(module)) {
      raise_not_instance(module, "module");
      return -1;
    }
    if (add_functions(module) < 0) return -1;
    if (add_class<CoreArray>(module) < 0) return -1;
    if (add_class<DType>(module) < 0) return -1;
    if (add_class<table::DataFrame>(module) < 0) return -1;
    if (add_class<table::Series>(module) < 0) return -1;
    if (add_class<table::GroupBy>(module) < 0) return -1;
    if (add_class<RngAlgorithm>(module) < 0) return -1;
    return 0;
  });
}

// The exec slot is the only slot, so the interpreter creates a plain module object and then runs
// module_exec on it. The zero entry ends the array.
PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&module_exec)},
    {0, nullptr},
};

// m_size 0 means the module keeps no per-module state. The method table is null because
// module_exec adds the functions in kFunctionOrder.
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

// PyModuleDef_Init hands back the definition itself, which starts multi-phase initialization. The
// function's name must match "_tarnix_ext".
extern "C" PyMODINIT_FUNC PyInit__tarnix_ext(void) {
  return PyModuleDef_Init(&tarnix::binding::module_definition);
}
