/*
 * Assembles the Python CoreArray type from a constructor, a repr slot, read-only properties and a
 * method table. The property rows bind CoreArray accessor members directly. The method table mixes
 * free functions from the core headers with element-wise rows, which elementwise_rows builds with
 * one function per operation. create packs all of these into a ClassParts for create_class_type,
 * and ClassInfo<CoreArray>::type passes create to cached_class_type as the factory. The getter and
 * method arrays are function-local statics because the type keeps pointers into them, and each
 * array ends in an empty row that marks its end.
 */
#include "bindings/classes/core_array.h"

#include "bindings/engine/binding.h"
#include "bindings/engine/class_type.h"
#include "bindings/classes/dtype.h"
#include "bindings/classes/rng_algorithm.h"
#include "core/array/core_array_text.h"
#include "core/array/creation.h"
#include "core/array/indexing.h"
#include "core/linalg/cholesky.h"
#include "core/linalg/matmul.h"
#include "core/ops/shape_changes.h"
#include "bindings/classes/core_array_elementwise.h"
#include "core/ops/elementwise.h"
#include "core/ops/reduce.h"
#include "core/ops/sort.h"

namespace tarnix::binding {
namespace {

using T = Class<CoreArray>;

// Body of CoreArray(data, shape). Before it runs, the binding has cast data item by item: each
// Python number is read as a double and narrowed to float, and a str is refused outright. So
// CoreArray([1, 2.5], ...) arrives here as {1.0f, 2.5f}. core_array_from_f32 builds the array from
// it and the shape, and any error it reports travels back in the Result.
Result<CoreArray> construct_from_sequence(std::vector<float> data, Shape shape) {
  return core_array_from_f32(data, std::move(shape));
}

// Each row names a CoreArray member, so reading a.shape calls CoreArray::shape on the instance and
// converts what it returns. No setter is given, so all seven properties are read-only from Python.
PyGetSetDef* getters() {
  // Static storage: the rows are built once and must outlive this call, since the type reads them
  // through the pointer returned below.
  static PyGetSetDef rows[] = {
      T::getter<"data_ptr", &CoreArray::data_address>("Raw pointer to the data buffer (for FFI)."),
      T::getter<"shape", &CoreArray::shape>("Shape of the array."),
      T::getter<"strides", &CoreArray::strides>("Byte strides of the array."),
      T::getter<"dtype", &CoreArray::dtype>("Data type of the array."),
      T::getter<"ndim", &CoreArray::ndim>("Number of dimensions."),
      T::getter<"element_count", &CoreArray::element_count>("Total number of elements."),
      T::getter<"nbytes", &CoreArray::nbytes>("Total size in bytes."),
      {},
  };
  return rows;
}

// The methods, in the class's documented order.
PyMethodDef* methods() {
  // Built on the first call only. The elementwise_rows functions run then, each returning one
  // finished PyMethodDef, and later calls reuse the same array. Rows whose signature starts with
  // $self bind to an instance, while static_method rows such as zeros, arange and linspace are
  // called on the class itself.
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
      elementwise_rows::add(),
      elementwise_rows::sub(),
      elementwise_rows::mul(),
      elementwise_rows::div(),
      T::method<"sum($self)", &sum_method>("Sum all elements."),
      T::method<"mean($self)", &mean_method>("Mean of all elements."),
      elementwise_rows::eq(),
      elementwise_rows::ne(),
      elementwise_rows::gt(),
      elementwise_rows::lt(),
      elementwise_rows::ge(),
      elementwise_rows::le(),
      elementwise_rows::neg(),
      elementwise_rows::abs(),
      elementwise_rows::sqrt(),
      elementwise_rows::exp(),
      elementwise_rows::log(),
      elementwise_rows::sin(),
      T::method<"pow($self, exponent)", &pow_method>("Element-wise power: self^exponent (scalar)"),
      elementwise_rows::power(),
      elementwise_rows::mod_op(),
      elementwise_rows::floor_div(),
      elementwise_rows::logical_and(),
      elementwise_rows::logical_or(),
      elementwise_rows::logical_not(),
      elementwise_rows::logical_xor(),
      T::method<"sort($self, descending=False)", &tarnix::sort_method, false>(
          "Sort elements in ascending order, returns new sorted array."),
      T::method<"argsort($self, descending=False)", &tarnix::argsort_method, false>("Return indices that would sort the array."),
      T::method<"argmax($self)", &argmax_method>("Return index of maximum element."),
      T::method<"argmin($self)", &argmin_method>("Return index of minimum element."),
      elementwise_rows::is_even(),
      elementwise_rows::is_odd(),
      T::static_method<"linspace(start, stop, num)", &linspace>("Create evenly spaced values over [start, stop]."),
      T::method<"take($self, indices)", &take_method>("Take elements from array at given indices."),
      T::method<"boolean_index($self, mask)", &boolean_index_method>("Select elements where mask is non-zero."),
      elementwise_rows::cos(),
      elementwise_rows::tan(),
      elementwise_rows::arcsin(),
      elementwise_rows::arccos(),
      elementwise_rows::arctan(),
      elementwise_rows::arctan2(),
      elementwise_rows::sinh(),
      elementwise_rows::cosh(),
      elementwise_rows::tanh(),
      elementwise_rows::arcsinh(),
      elementwise_rows::arccosh(),
      elementwise_rows::arctanh(),
      elementwise_rows::exp2(),
      elementwise_rows::expm1(),
      elementwise_rows::log2(),
      elementwise_rows::log10(),
      elementwise_rows::log1p(),
      elementwise_rows::floor_op(),
      elementwise_rows::ceil_op(),
      elementwise_rows::round_op(),
      elementwise_rows::trunc_op(),
      elementwise_rows::rint(),
      elementwise_rows::sign_op(),
      T::method<"clip($self, min_val, max_val)", &clip_method>(""),
      elementwise_rows::copysign(),
      elementwise_rows::square(),
      elementwise_rows::reciprocal(),
      elementwise_rows::cbrt(),
      elementwise_rows::degrees_op(),
      elementwise_rows::radians_op(),
      elementwise_rows::hypot(),
      elementwise_rows::bitwise_and(),
      elementwise_rows::bitwise_or(),
      elementwise_rows::bitwise_xor(),
      elementwise_rows::bitwise_not(),
      elementwise_rows::left_shift(),
      elementwise_rows::right_shift(),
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
      T::method<"cholesky($self)", &cholesky>("Cholesky decomposition"),
      T::method<"matmul($self, other)", &matmul_method>("Matrix multiplication of two 2D arrays."),
      {},
  };
  return rows;
}

// The leading "CoreArray(data, shape)\n--\n\n" follows the interpreter's text-signature
// convention: the part before the "--" line becomes __text_signature__ and the rest becomes
// __doc__.
constexpr const char kClassDoc[] =
    "CoreArray(data, shape)\n--\n\n"
    "The native n-dimensional array type. Primary backing store for tarnix arrays.\n"
    "\n"
    "Features:\n"
    "- 64-byte aligned memory (SIMD-optimal)\n"
    "- C-contiguous row-major layout\n"
    "- Zero-copy pointer exposure for FFI\n"
    "- Exposed to Python for direct access";

// ClassParts holds slot functions untyped, so the constructor and repr instantiations are cast to
// void*. The construct template carries the Python signature string alongside the body it calls,
// and getters() and methods() hand over their static arrays.
PyTypeObject* create() {
  ClassParts parts;
  parts.doc = kClassDoc;
  parts.construct = reinterpret_cast<void*>(&T::construct<"CoreArray(data, shape)", &construct_from_sequence>);
  parts.repr = reinterpret_cast<void*>(&T::slot<&core_array_repr>);
  parts.getters = getters();
  parts.methods = methods();
  return create_class_type<CoreArray>(parts);
}

}  // namespace

// Passes create as the factory to cached_class_type, which returns the CoreArray type object.
PyTypeObject* ClassInfo<CoreArray>::type() { return cached_class_type<CoreArray>(&create); }

}  // namespace tarnix::binding
