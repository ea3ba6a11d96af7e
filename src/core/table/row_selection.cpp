/*
 * Copies a clamped, contiguous row range of every column into a new frame, converting values by
 * the result-column rules, slicing labels and keeping keys and names. Bounds are resolved before
 * any column is read.
 */
#include "core/table/row_selection.h"

#include <algorithm>

#include "core/table/result_columns.h"

namespace tarnix::table {

Result<DataFrame> iloc(const DataFrame& frame, std::optional<std::uint64_t> start, std::optional<std::uint64_t> end) {
  // Example: with 10 rows, start 4 and end 20 give last 10, first 4 and 6 rows; start 12 gives
  // first 10 and 0 rows.
  const std::uint64_t last = std::min(end.value_or(frame.row_count()), frame.row_count());
  const std::uint64_t first = std::min(start.value_or(0), last);
  const std::uint64_t rows = last - first;
  for (const auto& [key, column] : frame.columns()) {
    // Each column must hold at least `last` values and labels, because the copy and the slice read
    // up to that row.
    if (auto ok = require_rows(column, last); !ok) return ok.take_error();
  }
  DataFrame result;
  for (const auto& [key, stored] : frame.columns()) {
    const Series& column = stored;  // a plain reference: lambdas may capture it
    TARNIX_TRY(values, result_values(column.dtype(), rows,
                                     [&](float* out) { copy_as_f32(column.data(), first, last, out); }));
    result.store(key, Series(column.name(), std::move(values), column.labels().slice(first, last)));
  }
  result.set_row_count(rows);
  return result;
}

}  // namespace tarnix::table
