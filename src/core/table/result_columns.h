// How the operations that build frames (row selection, join, grouping, pivot)
// make their result columns. Every result column is a new Float32 array of
// shape [rows]: Float32 values copied bit for bit, Int32 values rounded to the
// nearest single-precision number. A source column of another element type
// contributes no values, which is refused with the array constructor's length
// error ("Data length 0 does not match shape [rows] (expected rows)") unless
// rows is 0, when it becomes an empty Float32 column.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/array/core_array.h"
#include "core/base/result.h"
#include "core/table/column_values.h"
#include "core/table/data_frame.h"

namespace tarnix::table {

// A row position that stands for "no row": its values are NaN.
inline constexpr std::uint64_t kNoRow = std::numeric_limits<std::uint64_t>::max();

// The quiet NaN of unmatched cells (bit pattern 0x7FC00000).
float missing_value();

// A new Float32 array of `rows` values, written by fill(float* out) when the
// source element type is Float32 or Int32, else the refusal described above.
template <typename Fill>
Result<SharedArray> result_values(DType source, std::uint64_t rows, Fill&& fill) {
  if (!is_f32_or_i32(source)) {
    TARNIX_TRY(empty, core_array_from_f32({}, Shape{rows}));
    return share(std::move(empty));
  }
  TARNIX_TRY(array, core_array_zeros(Shape{rows}));
  fill(array.template values<float>().data());
  return share(std::move(array));
}

// The column's values at the positions (kNoRow gives NaN), each position below
// the column's element count.
Result<SharedArray> gather_values(const Series& column, std::span<const std::uint64_t> positions);

// The rows the positions address: the largest position + 1 (kNoRow aside).
std::uint64_t rows_addressed(std::span<const std::uint64_t> positions);

// ValueError "Duplicate column name '{name}' in result": a result would hold
// two columns under one key.
Error duplicate_column(std::string_view name);

// The frame's rows at the positions, in that order: every column gathered
// (values and labels), under its key and with its own name; row count the
// number of positions. ValueError "Column length mismatch" or "Index length
// must match data length" when a column is too short for a position.
Result<DataFrame> gather_rows(const DataFrame& frame, std::span<const std::uint64_t> positions);

}  // namespace tarnix::table
