/*
 * Builds the Python CoreArray type straight from a PyType_Spec. Small accessor functions copy each
 * CoreArray member into a plain value that the property rows bind. to_python then turns those
 * values into Python objects: integers, lists of integers, or the DType member. The method table
 * lists every operation explicitly with its Python signature and docstring. create gathers the
 * constructor, deallocator, repr, properties and methods into slots for PyType_FromSpec, and
 * ClassInfo<CoreArray>::type builds the type on first use and keeps the pointer for later calls.
 */
#include "bindings/core_array_class.h"

#include "bindings/binding.h"
#include "bindings/enum_classes.h"
#include "core/array/core_array_text.h"
#include "core/array/creation.h"
#include "core/array/indexing.h"
#include "core/ops/shape_changes.h"
#include "core/ops/elementwise.h"
#include "core/ops/reduce.h"
#include "core/ops/sort.h"

namespace tarnix::binding {
namespace {

using T = Class<CoreArray>;

// Body of CoreArray(data, shape). By the time it runs, data has been cast item by item: each
// Python number is read as a double and narrowed to float, and a str is refused outright. So
// CoreArray([1, 2.5], ...) arrives as {1.0f, 2.5f}, and any error from core_array_from_f32 travels
// back in the Result.
Result<CoreArray> construct_from_sequence(std::vector<float> data, Shape shape) {
  return core_array_from_f32(data, std::move(shape));
}

// Hands back the buffer address as a plain integer for FFI. The integer holds no reference, so the
// address only means something while the array object that gave it is alive.
std::uint64_t data_ptr_of(const CoreArray& a) { return a.data_address(); }
// Returned as a std::vector, which the vector overload of to_python turns into a new list; e.g. a
// 2x3 array gives [2, 3].
std::vector<std::uint64_t> shape_of(const CoreArray& a) { return a.shape(); }
// Strides are in bytes. For a C-contiguous 2x3 f32 array each element takes 4 bytes and a row
// takes 3*4 = 12, giving [12, 4].
std::vector<std::uint64_t> strides_of(const CoreArray& a) { return a.strides(); }
// to_python on a DType goes through enum_member, so the property yields the shared member object
// of the DType class rather than a fresh value.
DType dtype_of(const CoreArray& a) { return a.dtype(); }
std::uint64_t ndim_of(const CoreArray& a) { return a.ndim(); }
std::uint64_t element_count_of(const CoreArray& a) { return a.element_count(); }
std::uint64_t nbytes_of(const CoreArray& a) { return a.nbytes(); }

// Property rows ending in an empty sentinel row. Each has only a getter, so these attributes are
// read-only from Python. The array is static because the type keeps a pointer to it.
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
  // Static for the same reason as the getters. Rows built with method take the instance as $self,
  // the text-signature marker for the bound argument. static_method rows such as zeros, arange and
  // linspace are called on the class. The empty row at the end marks the end of the table.
  static PyMethodDef rows[] = {
      T::method<"is_contiguous($self)", &is_contiguous_method>("Whether the array is C-contiguous."),
      T::method<"to_list($self)", &to_list_method>(
          "Return the data as a flat list of f32 values (for Python interop)."),
      T::static_method<"zeros(shape, dtype=None)", &zeros>("Create a array filled with zeros."),
      T::static_method<"ones(shape)", &ones>("Create a array filled with ones (f32)."),
      T::static_method<"full(shape, value)", &full>("Create a array filled with a constant value."),
      T::static_method<"arange(start, stop, step=None)", &arange>(
          "Create a array with evenly spaced values: [start, start+step, ...)."),
      T::static_method<"concatenate(arrays)", &concatenate>("Concatenate multiple arrays along axis 0."),
      T::method<"add($self, other)", &add_method>("Element-wise addition: self + other → new CoreArray"),
      T::method<"sub($self, other)", &sub_method>("Element-wise subtraction: self - other → new CoreArray"),
      T::method<"mul($self, other)", &mul_method>("Element-wise multiplication: self * other → new CoreArray"),
      T::method<"div($self, other)", &div_method>("Element-wise division: self / other → new CoreArray"),
      T::method<"sum($self)", &sum_method>("Sum all elements."),
      T::method<"mean($self)", &mean_method>("Mean of all elements."),
      T::method<"eq($self, other)", &eq_method>(""),
      T::method<"ne($self, other)", &ne_method>("Element-wise not-equal: self != other"),
      T::method<"gt($self, other)", &gt_method>("Element-wise greater-than: self > other"),
      T::method<"lt($self, other)", &lt_method>("Element-wise less-than: self < other"),
      T::method<"ge($self, other)", &ge_method>("Element-wise greater-or-equal: self >= other"),
      T::method<"le($self, other)", &le_method>("Element-wise less-or-equal: self <= other"),
      T::method<"neg($self)", &neg_method>("Element-wise negation: -self"),
      T::method<"abs($self)", &abs_method>("Element-wise absolute value: |self|"),
      T::method<"sqrt($self)", &sqrt_method>("Element-wise square root: sqrt(self)"),
      T::method<"exp($self)", &exp_method>("Element-wise exponential: exp(self)"),
      T::method<"log($self)", &log_method>("Element-wise natural logarithm: log(self)"),
      T::method<"sin($self)", &sin_method>("Element-wise sine: sin(self)"),
      T::method<"pow($self, exponent)", &pow_method>("Element-wise power: self^exponent (scalar)"),
      T::method<"power($self, other)", &power_method>("Element-wise power: self^other (array)"),
      T::method<"mod_op($self, other)", &mod_op_method>("Element-wise modulo: self % other"),
      T::method<"floor_div($self, other)", &floor_div_method>("Element-wise floor division: self // other"),
      T::method<"logical_and($self, other)", &logical_and_method>("Element-wise logical AND (0.0 = false, non-zero = true)"),
      T::method<"logical_or($self, other)", &logical_or_method>("Element-wise logical OR"),
      T::method<"logical_not($self)", &logical_not_method>("Element-wise logical NOT (unary)"),
      T::method<"logical_xor($self, other)", &logical_xor_method>("Element-wise logical XOR"),
      T::method<"sort($self, descending=False)", &tarnix::sort_method>(
          "Sort elements in ascending order, returns new sorted array."),
      T::method<"argsort($self, descending=False)", &tarnix::argsort_method>("Return indices that would sort the array."),
      T::method<"argmax($self)", &argmax_method>("Return index of maximum element."),
      T::method<"argmin($self)", &argmin_method>("Return index of minimum element."),
      T::method<"is_even($self)", &is_even_method>("Element-wise is_even: returns 1.0 where x % 2 == 0, else 0.0"),
      T::method<"is_odd($self)", &is_odd_method>("Element-wise is_odd: returns 1.0 where x % 2 != 0, else 0.0"),
      T::static_method<"linspace(start, stop, num)", &linspace>("Create evenly spaced values over [start, stop]."),
      T::method<"take($self, indices)", &take_method>("Take elements from array at given indices."),
      T::method<"boolean_index($self, mask)", &boolean_index_method>("Select elements where mask is non-zero."),
      T::method<"cos($self)", &cos_method>(""),
      T::method<"tan($self)", &tan_method>(""),
      T::method<"arcsin($self)", &arcsin_method>(""),
      T::method<"arccos($self)", &arccos_method>(""),
      T::method<"arctan($self)", &arctan_method>(""),
      T::method<"arctan2($self, other)", &arctan2_method>(""),
      T::method<"sinh($self)", &sinh_method>(""),
      T::method<"cosh($self)", &cosh_method>(""),
      T::method<"tanh($self)", &tanh_method>(""),
      T::method<"arcsinh($self)", &arcsinh_method>(""),
      T::method<"arccosh($self)", &arccosh_method>(""),
      T::method<"arctanh($self)", &arctanh_method>(""),
      T::method<"exp2($self)", &exp2_method>(""),
      T::method<"expm1($self)", &expm1_method>(""),
      T::method<"log2($self)", &log2_method>(""),
      T::method<"log10($self)", &log10_method>(""),
      T::method<"log1p($self)", &log1p_method>(""),
      T::method<"floor_op($self)", &floor_op_method>(""),
      T::method<"ceil_op($self)", &ceil_op_method>(""),
      T::method<"round_op($self)", &round_op_method>(""),
      T::method<"trunc_op($self)", &trunc_op_method>(""),
      T::method<"rint($self)", &rint_method>(""),
      T::method<"sign_op($self)", &sign_op_method>(""),
      T::method<"clip($self, min_val, max_val)", &clip_method>(""),
      T::method<"copysign($self, other)", &copysign_method>(""),
      T::method<"square($self)", &square_method>(""),
      T::method<"reciprocal($self)", &reciprocal_method>(""),
      T::method<"cbrt($self)", &cbrt_method>(""),
      T::method<"degrees_op($self)", &degrees_op_method>(""),
      T::method<"radians_op($self)", &radians_op_method>(""),
      T::method<"hypot($self, other)", &hypot_method>(""),
      T::method<"bitwise_and($self, other)", &bitwise_and_method>(""),
      T::method<"bitwise_or($self, other)", &bitwise_or_method>(""),
      T::method<"bitwise_xor($self, other)", &bitwise_xor_method>(""),
      T::method<"bitwise_not($self)", &bitwise_not_method>(""),
      T::method<"left_shift($self, other)", &left_shift_method>(""),
      T::method<"right_shift($self, other)", &right_shift_method>(""),
      T::method<"prod($self)", &prod_method>("Product of all elements."),
      T::method<"std_dev($self)", &std_dev_method>("Population standard deviation."),
      T::method<"var($self)", &var_method>("Population variance."),
      T::method<"cumsum($self)", &cumsum_method>("Cumulative sum, returns new array."),
      T::method<"cumprod($self)", &cumprod_method>("Cumulative product, returns new array."),
      T::method<"nansum($self)", &nansum_method>("Sum ignoring NaN values."),
      T::method<"nanmean($self)", &nanmean_method>("Mean ignoring NaN values."),
      T::method<"nanmax($self)", &nanmax_method>("Max ignoring NaN values."),
      T::method<"nanmin($self)", &nanmin_method>("Min ignoring NaN values."),
      T::method<"zeros_like($self)", &zeros_like_method>("Create zeros with same shape."),
      T::method<"ones_like($self)", &ones_like_method>("Create ones with same shape."),
      T::method<"full_like($self, value)", &full_like_method>("Create filled with value, same shape."),
      T::method<"reshape($self, new_shape)", &reshape_method>(
          "Reshape the array (zero-copy when element count matches)."),
      T::method<"transpose($self)", &transpose_method>("Transpose a 2D array (swap rows and columns)."),
      T::method<"get_scalar($self, index)", &get_scalar_method>("Get a single f32 element by flat index."),
      T::method<"getitem($self, index)", &getitem_method>(
          "Index along the first axis (like array[i]).\n"
          "For 1D: returns a scalar wrapper (1-element array).\n"
          "For ND: returns a sub-array with shape[1:]."),
      {},
  };
  return rows;
}

// The first line and the "--" separator form the text signature that the interpreter reads into
// __text_signature__; the rest is __doc__.
constexpr const char kClassDoc[] =
    "CoreArray(data, shape)\n--\n\n"
    "The native n-dimensional array type. Primary backing store for tarnix arrays.\n"
    "\n"
    "Features:\n"
    "- 64-byte aligned memory (SIMD-optimal)\n"
    "- C-contiguous row-major layout\n"
    "- Zero-copy pointer exposure for FFI\n"
    "- Exposed to Python for direct access";

// The slot array can be local because PyType_FromSpec copies what it needs from the spec and slots
// into the new heap type. The getset and method arrays it points at are read later, so they live
// in static storage.
PyTypeObject* create() {
  // Py_tp_new runs the constructor binding, and Py_tp_dealloc goes to dealloc_instance<CoreArray>,
  // the teardown for objects laid out as Instance<CoreArray>. The {0, nullptr} entry ends the slot
  // list.
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(kClassDoc)},
      {Py_tp_new, reinterpret_cast<void*>(&T::construct<"CoreArray(data, shape)", &construct_from_sequence>)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<CoreArray>)},
      {Py_tp_repr, reinterpret_cast<void*>(&T::slot<&core_array_repr>)},
      {Py_tp_getset, getters()},
      {Py_tp_methods, methods()},
      {0, nullptr},
  };
  // The name "builtins.CoreArray" gives the class __module__ builtins and __name__ CoreArray. A
  // basicsize of sizeof(Instance<CoreArray>) makes room for the C++ value inside each object, and
  // itemsize 0 means fixed-size objects. Py_TPFLAGS_DEFAULT without Py_TPFLAGS_BASETYPE means
  // Python code cannot subclass it.
  PyType_Spec spec = {"builtins.CoreArray", static_cast<int>(sizeof(Instance<CoreArray>)), 0, Py_TPFLAGS_DEFAULT,
                      slots};
  // PyType_FromSpec returns a new reference typed as PyObject*, or nullptr with an exception set
  // if the type could not be made.
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

}  // namespace

// Builds the type on the first call and returns the same object afterwards. If create returns
// nullptr, cached stays null and the next call tries again.
PyTypeObject* ClassInfo<CoreArray>::type() {
  static PyTypeObject* cached = nullptr;  // process-wide, never released
  if (!cached) cached = create();
  return cached;
}

}  // namespace tarnix::binding
