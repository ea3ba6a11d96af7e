#include "bindings/core_array_class.h"

#include "bindings/binding.h"
#include "bindings/enum_classes.h"
#include "core/array/core_array_text.h"

namespace tarnix::binding {
namespace {

using T = Class<CoreArray>;

Result<CoreArray> construct_from_sequence(std::vector<float> data, Shape shape) {
  return core_array_from_f32(data, std::move(shape));
}

std::uint64_t data_ptr_of(const CoreArray& a) { return a.data_address(); }
std::vector<std::uint64_t> shape_of(const CoreArray& a) { return a.shape(); }
std::vector<std::uint64_t> strides_of(const CoreArray& a) { return a.strides(); }
DType dtype_of(const CoreArray& a) { return a.dtype(); }
std::uint64_t ndim_of(const CoreArray& a) { return a.ndim(); }
std::uint64_t element_count_of(const CoreArray& a) { return *checked_element_count(a.shape()); }
std::uint64_t nbytes_of(const CoreArray& a) { return a.nbytes(); }

PyGetSetDef* getters() {
  static PyGetSetDef rows[] = {
      T::getter<"data_ptr", &data_ptr_of>("Raw pointer to the data buffer (for FFI)."),
      T::getter<"shape", &shape_of>("Shape of the array."),
      T::getter<"strides", &strides_of>("Byte strides of the array."),
      T::getter<"dtype", &dtype_of>("Data type of the array."),
      T::getter<"ndim", &ndim_of>("Number of dimensions."),
      T::getter<"element_count", &element_count_of>("Total number of elements."),
      T::getter<"nbytes", &nbytes_of>("Total size in bytes."),
      {},
  };
  return rows;
}

// The methods, in the class's documented order.
PyMethodDef* methods() {
  static PyMethodDef rows[] = {
      {},
  };
  return rows;
}

constexpr const char kClassDoc[] =
    "CoreArray(data, shape)\n--\n\n"
    "The native n-dimensional array type. Primary backing store for tarnix arrays.\n"
    "\n"
    "Features:\n"
    "- 64-byte aligned memory (SIMD-optimal)\n"
    "- C-contiguous row-major layout\n"
    "- Zero-copy pointer exposure for FFI\n"
    "- Exposed to Python for direct access";

PyTypeObject* create() {
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(kClassDoc)},
      {Py_tp_new, reinterpret_cast<void*>(&T::construct<"CoreArray(data, shape)", &construct_from_sequence>)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<CoreArray>)},
      {Py_tp_repr, reinterpret_cast<void*>(&T::slot<&core_array_repr>)},
      {Py_tp_getset, getters()},
      {Py_tp_methods, methods()},
      {0, nullptr},
  };
  PyType_Spec spec = {"builtins.CoreArray", static_cast<int>(sizeof(Instance<CoreArray>)), 0, Py_TPFLAGS_DEFAULT,
                      slots};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

}  // namespace

PyTypeObject* ClassInfo<CoreArray>::type() {
  static PyTypeObject* cached = nullptr;  // process-wide, never released
  if (!cached) cached = create();
  return cached;
}

}  // namespace tarnix::binding
