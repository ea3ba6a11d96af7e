/*
 * Computes per-group sums and means of a frame's columns. make copies the frame, checks the
 * grouping column and numbers its keys through group_keys. sum and mean both go through aggregate,
 * which checks column lengths and then builds one Float32 column of k values per source column.
 * The grouping column gets the keys; every other column gets group_sums, divided by the group
 * sizes for mean.
 */
#include "core/table/group_by.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include "core/table/key_groups.h"
#include "core/table/result_columns.h"

namespace tarnix::table {
namespace {

// Sums per group, every value rounded to single precision first, in position
// order.
template <typename T>
void add_up(std::span<const T> values, const KeyGroups& groups, std::uint64_t n, float* sums) {
  for (std::uint64_t p = 0; p < n; ++p) {
    float v;
    // A Bool is held as one byte, and any nonzero byte counts as 1.
    if constexpr (std::is_same_v<T, std::uint8_t>) {
      v = values[p] != 0 ? 1.0f : 0.0f;
    } else {
      v = static_cast<float>(values[p]);
    }
    // For groups 0, 1, 0 and values 2, 3, 4, sums[0] becomes 6 and sums[1] becomes 3.
    sums[groups.group(p)] += v;
  }
}

void group_sums(const CoreArray& data, const KeyGroups& groups, std::uint64_t n, float* sums) {
  switch (data.dtype()) {
    case DType::Float32: return add_up(data.values<float>(), groups, n, sums);
    case DType::Float64: return add_up(data.values<double>(), groups, n, sums);
    case DType::Int32: return add_up(data.values<std::int32_t>(), groups, n, sums);
    case DType::Int64: return add_up(data.values<std::int64_t>(), groups, n, sums);
    case DType::Bool: return add_up(data.values<std::uint8_t>(), groups, n, sums);
  }
}

}  // namespace

Result<GroupBy> GroupBy::make(const DataFrame& frame, std::string by) {
  GroupBy g;
  g.frame_ = frame;
  // The column is looked up in the copy rather than in `frame`, because the groups keep reading
  // the column's elements and must be tied to the snapshot the GroupBy holds.
  const Series* key = g.frame_.find(by);
  if (!key) return key_error("Column " + by + " not found for groupby");
  if (!is_f32_or_i32(key->dtype())) return type_error("Unsupported grouping column dtype");
  g.by_ = std::move(by);

  TARNIX_TRY(groups, group_keys(key->data()));
  g.groups_ = std::move(groups);
  return g;
}

Result<DataFrame> GroupBy::sum() const { return aggregate(false); }
Result<DataFrame> GroupBy::mean() const { return aggregate(true); }

Result<DataFrame> GroupBy::aggregate(bool mean) const {
  const std::uint64_t k = groups_.keys.size();
  const std::uint64_t n = frame_.find(by_)->element_count();
  for (const auto& [key, column] : frame_.columns()) {
    // add_up reads n values from every column, so a shorter column is refused here; a longer
    // column is only read up to n.
    if (key != by_ && column.element_count() < n) return column_length_mismatch();
  }
  DataFrame result;
  for (const auto& entry : frame_.columns()) {
    const std::string& key = entry.first;
    const Series& column = entry.second;
    Result<SharedArray> values = result_values(DType::Float32, k, [&](float* out) {
      if (key == by_) {
        for (std::uint64_t g = 0; g < k; ++g) out[g] = key_value(groups_.type, groups_.keys[g]);
        return;
      }
      group_sums(column.data(), groups_, n, out);  // the array starts as +0.0
      if (mean) {
        // A group's size is never zero, because each key comes from at least one element.
        for (std::uint64_t g = 0; g < k; ++g) out[g] /= static_cast<float>(groups_.sizes[g]);
      }
    });
    if (!values.ok()) return values.take_error();
    result.store(key, Series(key, std::move(values).value(), default_index_labels(k)));
  }
  result.set_row_count(k);
  return result;
}

}  // namespace tarnix::table
