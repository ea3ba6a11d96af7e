/*
 * Exposes table::DataFrame to Python with an empty constructor, a repr, two read-write properties,
 * and methods that forward to the table functions. Most methods return a new frame, a Series or a
 * GroupBy, while insert, drop and rename change the frame in place. Reading columns copies every
 * column into a ColumnsDict, and its to_python overload turns that into a dict of new Series.
 * Assigning columns rebuilds a ColumnMap and replaces the frame's whole column set.
 */
#include "bindings/classes/data_frame.h"

#include <string>
#include <utility>
#include <vector>

#include "bindings/classes/group_by.h"
#include "bindings/classes/series.h"
#include "bindings/engine/binding.h"
#include "bindings/engine/class_type.h"
#include "core/table/filter_eq.h"
#include "core/table/join.h"
#include "core/table/pivot.h"
#include "core/table/row_selection.h"
#include "core/table/sort_values.h"

namespace tarnix::binding {

// The columns getter's result: a dict from each key to a new Series, in the
// map's order.
struct ColumnsDict {
  std::vector<std::pair<std::string, table::Series>> entries;
};

// Converts entry by entry. If a key string, a Series object or the insertion fails, it releases
// the dict and returns nullptr with the Python error left pending. A failed key skips making its
// Series and forces set to -1, so the one check below covers all three failures.
PyObject* to_python(ColumnsDict&& result) {
  PyObject* dict = PyDict_New();
  if (!dict) return nullptr;
  for (auto& [key, column] : result.entries) {
    PyObject* name = to_python(key);
    PyObject* series = name ? to_python(std::move(column)) : nullptr;
    const int set = series ? PyDict_SetItem(dict, name, series) : -1;
    // PyDict_SetItem takes its own references, so both locals are dropped whether or not the
    // insert worked.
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

// Builds the replacement map from the given pairs in order. Because of insert_or_assign, a key
// that repeats keeps the later column, e.g. [("a", s1), ("a", s2)] leaves "a" mapped to s2. The
// frame then takes the map whole through set_columns.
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

Result<DataFrame> filter_eq(const DataFrame& frame, std::string col_name, float value) {
  return table::filter_eq(frame, col_name, value);
}

Result<DataFrame> sort_values(const DataFrame& frame, std::string col_name, bool ascending) {
  return table::sort_values(frame, col_name, ascending);
}

Result<DataFrame> join(const DataFrame& frame, const DataFrame& other, std::string left_on, std::string right_on,
                       std::string how) {
  return table::join(frame, other, left_on, right_on, how);
}

Result<table::GroupBy> groupby(const DataFrame& frame, std::string by) {
  return table::GroupBy::make(frame, std::move(by));
}

Result<DataFrame> pivot(const DataFrame& frame, std::string index, std::string columns, std::string values) {
  return table::pivot(frame, index, columns, values);
}

PyGetSetDef* getters() {
  static PyGetSetDef rows[] = {
      T::property<"columns", &columns, &set_columns>(nullptr),
      T::property<"row_count", &row_count, &set_row_count>(nullptr),
      {},
  };
  return rows;
}

// iloc binds table::iloc directly with no wrapper here, so its own parameters must fit (self,
// start, end). Every row passes an empty docstring.
PyMethodDef* methods() {
  static PyMethodDef rows[] = {
      T::method<"insert($self, name, series)", &insert>(""),
      T::method<"get_column($self, name)", &get_column>(""),
      T::method<"drop($self, columns)", &drop>(""),
      T::method<"rename($self, columns)", &rename>(""),
      T::method<"iloc($self, start, end)", &table::iloc>(""),
      T::method<"filter_eq($self, col_name, value)", &filter_eq>(""),
      T::method<"sort_values($self, col_name, ascending)", &sort_values>(""),
      T::method<"join($self, other, left_on, right_on, how)", &join>(""),
      T::method<"groupby($self, by)", &groupby>(""),
      T::method<"pivot($self, index, columns, values)", &pivot>(""),
      {},
  };
  return rows;
}

// Only the text signature: nothing follows the "--" separator, so the class carries no
// description.
constexpr const char kClassDoc[] = "DataFrame()\n--\n\n";

PyTypeObject* create() {
  ClassParts parts;
  parts.doc = kClassDoc;
  parts.construct = reinterpret_cast<void*>(&T::construct<"DataFrame()", &construct>);
  parts.repr = reinterpret_cast<void*>(&T::slot<&repr>);
  parts.getters = getters();
  parts.methods = methods();
  return create_class_type<DataFrame>(parts);
}

}  // namespace

PyTypeObject* ClassInfo<DataFrame>::type() { return cached_class_type<DataFrame>(&create); }

}  // namespace tarnix::binding
