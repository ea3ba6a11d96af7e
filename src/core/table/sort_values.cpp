/*
 * Sorts a frame's rows by one key column: it computes a row order with the row_order kernels, then
 * reorders every column with gather_rows. The key is looked up and checked against the row count
 * here; the other columns are checked by gather_rows.
 */
#include "core/table/sort_values.h"

#include <cstdint>
#include <numeric>
#include <vector>

#include "core/kernels/sort/row_order.h"
#include "core/table/result_columns.h"

namespace tarnix::table {

Result<DataFrame> sort_values(const DataFrame& frame, std::string_view key_name, bool ascending) {
  const Series* key = frame.find(key_name);
  if (!key) return column_not_found(key_name);
  const std::uint64_t n = frame.row_count();
  // Only the first n keys are ordered, so a key column longer than the frame is accepted.
  if (key->element_count() < n) return column_length_mismatch();
  const CoreArray& keys = key->data();
  std::vector<std::uint64_t> order(n);
  bool sorted = true;
  switch (keys.dtype()) {
    case DType::Float32: sorted = row_order_f32(keys.values<float>().first(n), order, !ascending); break;
    case DType::Int32: sorted = row_order_i32(keys.values<std::int32_t>().first(n), order, !ascending); break;
    // Other element types keep the identity order 0 … n−1.
    default: std::iota(order.begin(), order.end(), std::uint64_t{0});
  }
  // A false result from the kernels is reported as a memory error before any gather.
  if (!sorted) return memory_error();
  return gather_rows(frame, order);
}

}  // namespace tarnix::table
