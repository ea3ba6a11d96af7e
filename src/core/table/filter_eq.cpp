/*
 * Selects the rows whose key column equals a float. The key column's element type decides how the
 * value is compared, matching_rows collects the positions of equal elements, and gather_rows
 * builds the result frame at those positions.
 */
#include "core/table/filter_eq.h"

#include <cstdint>
#include <vector>

#include "core/base/saturate.h"
#include "core/table/result_columns.h"

namespace tarnix::table {
namespace {

template <typename T>
std::vector<std::uint64_t> matching_rows(std::span<const T> keys, T wanted) {
  std::vector<std::uint64_t> rows;
  // Positions are pushed in ascending order, so the result keeps row order; an empty key column or
  // no equal element leaves rows empty.
  for (std::uint64_t p = 0; p < keys.size(); ++p) {
    if (keys[p] == wanted) rows.push_back(p);
  }
  return rows;
}

}  // namespace

Result<DataFrame> filter_eq(const DataFrame& frame, std::string_view key_name, float value) {
  const Series* key = frame.find(key_name);
  if (!key) return column_not_found(key_name);
  const CoreArray& keys = key->data();
  std::vector<std::uint64_t> rows;
  switch (keys.dtype()) {
    case DType::Float32: rows = matching_rows(keys.values<float>(), value); break;
    // The value is converted once through f32_to_i32_saturating, so every element is compared as
    // an integer.
    case DType::Int32: rows = matching_rows(keys.values<std::int32_t>(), f32_to_i32_saturating(value)); break;
    default: return type_error("filter_eq supports Float32 and Int32 columns");
  }
  return gather_rows(frame, rows);
}

}  // namespace tarnix::table
