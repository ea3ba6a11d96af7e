/*
 * Publishes DType as a Python enumeration. EnumTable<DType> gives enum_class the member count, the
 * names, the qualified class name and the docstring, and getters() adds a read-only itemsize
 * property. enum_member returns the shared member object for a value.
 */
#include "bindings/classes/dtype.h"

#include "bindings/engine/enum_class.h"

namespace tarnix::binding {

template <>
struct EnumTable<DType> {
  static constexpr int count = kDTypeCount;
  static constexpr const std::string_view* names = kDTypeNames;
  static constexpr const char* spec_name = "builtins.DType";
  static constexpr const char* doc = "Supported array element data types.\nMirrors Python's DataType enum for seamless FFI.";
};

namespace {

PyGetSetDef* getters() {
  static PyGetSetDef rows[] = {
      Class<DType>::getter<"itemsize", &item_size>("Size of a single element in bytes."),
      {},
  };
  return rows;
}

}  // namespace

PyTypeObject* ClassInfo<DType>::type() { return enum_class<DType>(getters()); }

PyObject* enum_member(DType value) { return member_reference(value); }

}  // namespace tarnix::binding
