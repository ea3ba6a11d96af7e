/*
 * Exposes table::Series to Python with name, data and index properties, a read-only dtype and
 * values, and four methods. Array data crosses the boundary by copy: the data getter returns a
 * clone, values binds that same getter, and the setter clones the given array before storing it
 * through table::share. value_counts wraps the table result in ValueCountsDict so that its
 * to_python overload can build a dict.
 */
#include "bindings/classes/series.h"

#include <optional>
#include <string>
#include <vector>

#include "bindings/classes/core_array.h"
#include "bindings/engine/binding.h"
#include "bindings/engine/class_type.h"
#include "core/table/series_ops.h"

namespace tarnix::binding {

// value_counts' result: a dict from each value (float, or int for Int32
// data) to its count.
struct ValueCountsDict {
  table::ValueCounts counts;
};

// std::visit runs one generic lambda on whichever entry list the variant holds, and the to_python
// overload chosen for value gives float keys or int keys. A failed key, count or insert makes the
// lambda return false at once, and the partly filled dict is then released.
PyObject* to_python(ValueCountsDict&& result) {
  PyObject* dict = PyDict_New();
  if (!dict) return nullptr;
  const bool ok = std::visit(
      [&](const auto& entries) {
        for (const auto& [value, count] : entries) {
          PyObject* key = to_python(value);
          PyObject* number = key ? to_python(count) : nullptr;
          const int set = number ? PyDict_SetItem(dict, key, number) : -1;
          Py_XDECREF(key);
          Py_XDECREF(number);
          if (set < 0) return false;
        }
        return true;
      },
      result.counts);
  if (!ok) {
    Py_DECREF(dict);
    return nullptr;
  }
  return dict;
}

namespace {

using table::Series;
using T = Class<Series>;

// index may be None or left out; either way Caster<std::optional> yields nullopt, and from_array
// receives no labels.
Result<Series> construct(std::string name, const CoreArray& data, std::optional<std::vector<std::string>> index) {
  return Series::from_array(std::move(name), data, std::move(index));
}

std::string name(const Series& s) { return s.name(); }
void set_name(Series& s, std::string name) { s.set_name(std::move(name)); }

Result<CoreArray> data(const Series& s) { return core_array_clone(s.data()); }
Result<void> set_data(Series& s, const CoreArray& array) {
  // TARNIX_TRY returns the clone's error straight away, so a failed copy leaves the series' data
  // as it was.
  TARNIX_TRY(copy, core_array_clone(array));
  s.set_data(table::share(std::move(copy)));
  return {};
}

std::vector<std::string> index(const Series& s) { return s.labels().to_texts(); }
void set_index(Series& s, std::vector<std::string> labels) { s.set_labels(table::Labels::texts(std::move(labels))); }

// Returns the dtype's name as a str, not the DType enum member that CoreArray.dtype gives.
std::string dtype(const Series& s) { return std::string(dtype_name(s.dtype())); }

Result<ValueCountsDict> value_counts(const Series& s) {
  TARNIX_TRY(counts, table::series_value_counts(s));
  return ValueCountsDict{std::move(counts)};
}

PyGetSetDef* getters() {
  static PyGetSetDef rows[] = {
      T::property<"name", &name, &set_name>(nullptr),
      T::property<"data", &data, &set_data>(nullptr),
      T::property<"index", &index, &set_index>(nullptr),
      T::getter<"dtype", &dtype>(nullptr),
      T::getter<"values", &data>(nullptr),
      {},
  };
  return rows;
}

PyMethodDef* methods() {
  static PyMethodDef rows[] = {
      T::method<"head($self, n)", &table::series_head>(""),
      T::method<"tail($self, n)", &table::series_tail>(""),
      T::method<"unique($self)", &table::series_unique>(""),
      T::method<"value_counts($self)", &value_counts>(""),
      {},
  };
  return rows;
}

constexpr const char kClassDoc[] = "Series(name, data, index=None)\n--\n\n";

PyTypeObject* create() {
  ClassParts parts;
  parts.doc = kClassDoc;
  parts.construct = reinterpret_cast<void*>(&T::construct<"Series(name, data, index=None)", &construct>);
  parts.getters = getters();
  parts.methods = methods();
  return create_class_type<Series>(parts);
}

}  // namespace

PyTypeObject* ClassInfo<Series>::type() { return cached_class_type<Series>(&create); }

}  // namespace tarnix::binding
