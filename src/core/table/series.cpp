/*
 * Builds Series over shared immutable arrays and provides the length checks that row-walking
 * operations run first. from_array validates the index before deep-copying the array, and from_f32
 * copies a float span into a new one-dimensional array.
 */
#include "core/table/series.h"

namespace tarnix::table {

SharedArray share(CoreArray&& array) { return std::make_shared<const CoreArray>(std::move(array)); }

Error column_length_mismatch() { return value_error("Column length mismatch"); }
Error index_length_mismatch() { return value_error("Index length must match data length"); }

Result<Series> Series::from_array(std::string name, const CoreArray& data,
                                  std::optional<std::vector<std::string>> index) {
  const std::uint64_t n = data.element_count();
  // Checked before the clone, so a mismatched index costs no copy.
  if (index && index->size() != n) return index_length_mismatch();
  TARNIX_TRY(copy, core_array_clone(data));
  Labels labels = index ? Labels::texts(std::move(*index)) : default_index_labels(n);
  return Series(std::move(name), share(std::move(copy)), std::move(labels));
}

// The labels are not checked against values.size(); the caller must make them match.
Result<Series> Series::from_f32(std::string name, std::span<const float> values, Labels labels) {
  TARNIX_TRY(array, core_array_from_f32(values, Shape{values.size()}));
  return Series(std::move(name), share(std::move(array)), std::move(labels));
}

Result<void> require_rows(const Series& column, std::uint64_t rows) {
  // Element count is tested first, so a column short in both values and labels reports "Column
  // length mismatch".
  if (column.element_count() < rows) return column_length_mismatch();
  if (column.labels().size() < rows) return index_length_mismatch();
  return {};
}

}  // namespace tarnix::table
