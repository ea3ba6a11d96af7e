#include "core/table/pivot.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/text/float_text.h"
#include "core/table/key_groups.h"
#include "core/table/keyed_map.h"
#include "core/table/result_columns.h"

namespace tarnix::table {
namespace {

std::string key_text(DType type, std::uint32_t bits) {
  if (type == DType::Int32) return std::to_string(static_cast<std::int32_t>(bits));
  return format_f32_positional(key_value(type, bits));
}

// The names of the value columns; refuses a name met twice or equal to the
// key column's.
Result<std::vector<std::string>> column_names(const KeyGroups& column_keys, std::string_view index) {
  std::vector<std::string> names;
  names.reserve(column_keys.keys.size());
  TextMap<bool> seen;
  seen.reserve(column_keys.keys.size() + 1);
  seen.try_emplace(std::string(index), true);
  for (const std::uint32_t bits : column_keys.keys) {
    std::string name = key_text(column_keys.type, bits);
    if (!seen.try_emplace(name, true).second) {
      return duplicate_column(name);
    }
    names.push_back(std::move(name));
  }
  return names;
}

// Whether nc x ni cells fit in the address space and the heap grants them as
// one block: the columns are allocated one by one, and a matrix larger than
// the machine would otherwise only fail once its pages are touched.
bool heap_can_supply(std::uint64_t nc, std::uint64_t ni) {
  if (ni != 0 && nc > (std::uint64_t{1} << 62) / sizeof(float) / ni) return false;
  const std::uint64_t bytes = nc * ni * sizeof(float);
  if (bytes < (std::uint64_t{1} << 26)) return true;
  void* probe = std::malloc(bytes);
  std::free(probe);
  return probe != nullptr;
}

// Float32 or Int32 values read as single precision.
float value_at(const CoreArray& data, std::uint64_t p) {
  return data.dtype() == DType::Float32 ? data.values<float>()[p]
                                        : static_cast<float>(data.values<std::int32_t>()[p]);
}

}  // namespace

Result<DataFrame> pivot(const DataFrame& frame, std::string_view index, std::string_view columns,
                        std::string_view values) {
  const Series* index_column = frame.find(index);
  if (!index_column) return column_not_found(index);
  const Series* columns_column = frame.find(columns);
  if (!columns_column) return column_not_found(columns);
  const Series* values_column = frame.find(values);
  if (!values_column) return column_not_found(values);
  const std::uint64_t rows = frame.row_count();
  for (const Series* column : {index_column, columns_column, values_column}) {
    if (rows > 0 && !is_f32_or_i32(column->dtype())) return type_error("pivot supports Float32 and Int32 columns");
    if (column->element_count() < rows) return column_length_mismatch();
  }

  TARNIX_TRY(row_keys, group_keys(index_column->data()));
  TARNIX_TRY(column_keys, group_keys(columns_column->data()));
  TARNIX_TRY(names, column_names(column_keys, index));
  const std::uint64_t ni = row_keys.keys.size();
  const std::uint64_t nc = column_keys.keys.size();
  if (!heap_can_supply(nc, ni)) {
    return allocation_failed(static_cast<unsigned __int128>(nc) * ni * sizeof(float),
                             "a pivot of " + std::to_string(ni) + " rows and " + std::to_string(nc) + " columns");
  }

  // Every output column is allocated at its final size and filled with NaN;
  // the rows then write their cells.
  std::vector<SharedArray> cells;
  std::vector<float*> cell_columns;
  cells.reserve(nc);
  cell_columns.reserve(nc);
  for (std::uint64_t j = 0; j < nc; ++j) {
    TARNIX_TRY(array, core_array_zeros(Shape{ni}));
    std::span<float> out = array.values<float>();
    std::fill(out.begin(), out.end(), missing_value());
    cell_columns.push_back(out.data());
    cells.push_back(share(std::move(array)));
  }
  const CoreArray& data = values_column->data();
  for (std::uint64_t r = 0; r < rows; ++r) {
    cell_columns[column_keys.group(r)][row_keys.group(r)] = value_at(data, r);
  }

  DataFrame result;
  TARNIX_TRY(key_values, result_values(DType::Float32, ni, [&](float* out) {
    for (std::uint64_t i = 0; i < ni; ++i) out[i] = key_value(row_keys.type, row_keys.keys[i]);
  }));
  result.store(std::string(index), Series(std::string(index), std::move(key_values), default_index_labels(ni)));
  for (std::uint64_t j = 0; j < nc; ++j) {
    result.store(names[j], Series(names[j], std::move(cells[j]), default_index_labels(ni)));
  }
  result.set_row_count(ni);
  return result;
}

}  // namespace tarnix::table
