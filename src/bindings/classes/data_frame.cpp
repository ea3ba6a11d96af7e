#include "bindings/classes/data_frame.h"

#include <string>
#include <utility>
#include <vector>

#include "bindings/classes/series.h"
#include "bindings/engine/binding.h"

namespace tarnix::binding {

// The columns getter's result: a dict from each key to a new Series, in the
// map's order.
struct ColumnsDict {
  std::vector<std::pair<std::string, table::Series>> entries;
};

PyObject* to_python(ColumnsDict&& result) {
  PyObject* dict = PyDict_New();
  if (!dict) return nullptr;
  for (auto& [key, column] : result.entries) {
    PyObject* name = to_python(key);
    PyObject* series = name ? to_python(std::move(column)) : nullptr;
    const int set = series ? PyDict_SetItem(dict, name, series) : -1;
    Py_XDECREF(name);
    Py_XDECREF(series);
    if (set < 0) {
      Py_DECREF(dict);
      return nullptr;
    }
  }
  return dict;
}

namespace {

using table::DataFrame;
using table::Series;
using T = Class<DataFrame>;

DataFrame construct() { return DataFrame(); }

ColumnsDict columns(const DataFrame& frame) {
  ColumnsDict result;
  result.entries.reserve(frame.column_count());
  for (const auto& [key, column] : frame.columns()) result.entries.emplace_back(key, column);
  return result;
}

void set_columns(DataFrame& frame, TextKeyed<Series> given) {
  table::ColumnMap map;
  map.reserve(given.items.size());
  for (auto& [key, column] : given.items) map.insert_or_assign(std::move(key), std::move(column));
  frame.set_columns(std::move(map));
}

std::uint64_t row_count(const DataFrame& frame) { return frame.row_count(); }
void set_row_count(DataFrame& frame, std::uint64_t rows) { frame.set_row_count(rows); }

std::string repr(const DataFrame& frame) { return frame.repr(); }

Result<void> insert(DataFrame& frame, std::string name, const Series& column) {
  return frame.insert(std::move(name), column);
}

Result<Series> get_column(const DataFrame& frame, std::string name) { return frame.get_column(name); }

void drop(DataFrame& frame, std::vector<std::string> names) { frame.drop(names); }

Result<void> rename(DataFrame& frame, TextKeyed<std::string> pairs) { return frame.rename(pairs.items); }

PyGetSetDef* getters() {
  static PyGetSetDef rows[] = {
      T::property<"columns", &columns, &set_columns>(nullptr),
      T::property<"row_count", &row_count, &set_row_count>(nullptr),
      {},
  };
  return rows;
}

PyMethodDef* methods() {
  static PyMethodDef rows[] = {
      T::method<"insert($self, name, series)", &insert>(""),
      T::method<"get_column($self, name)", &get_column>(""),
      T::method<"drop($self, columns)", &drop>(""),
      T::method<"rename($self, columns)", &rename>(""),
      {},
  };
  return rows;
}

constexpr const char kClassDoc[] = "DataFrame()\n--\n\n";

PyTypeObject* create() {
  PyType_Slot slots[] = {
      {Py_tp_doc, const_cast<char*>(kClassDoc)},
      {Py_tp_new, reinterpret_cast<void*>(&T::construct<"DataFrame()", &construct>)},
      {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_instance<DataFrame>)},
      {Py_tp_repr, reinterpret_cast<void*>(&T::slot<&repr>)},
      {Py_tp_getset, getters()},
      {Py_tp_methods, methods()},
      {0, nullptr},
  };
  PyType_Spec spec = {"builtins.DataFrame", static_cast<int>(sizeof(Instance<DataFrame>)), 0, Py_TPFLAGS_DEFAULT,
                      slots};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

}  // namespace

PyTypeObject* ClassInfo<DataFrame>::type() {
  static PyTypeObject* cached = nullptr;  // process-wide, never released
  if (!cached) cached = create();
  return cached;
}

}  // namespace tarnix::binding
