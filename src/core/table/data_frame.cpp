/*
 * Column operations of the frame over its keyed map: lookups give a pointer or a KeyError, insert
 * checks the length only when the map is not empty, and rename checks every old name, then builds
 * the renamed columns aside before it changes the map.
 */
#include "core/table/data_frame.h"

namespace tarnix::table {

Error column_not_found(std::string_view name) {
  return key_error("Column " + std::string(name) + " not found");
}

const Series* DataFrame::find(std::string_view key) const {
  const auto it = columns_.find(key);
  return it == columns_.end() ? nullptr : &it->second;
}

void DataFrame::store(std::string key, Series column) {
  columns_.insert_or_assign(std::move(key), std::move(column));
}

Result<void> DataFrame::insert(std::string key, Series column) {
  const std::uint64_t n = column.element_count();
  if (!columns_.empty() && n != row_count_) return column_length_mismatch();
  store(std::move(key), std::move(column));
  // Only the first column sets the row count: a 5-element column inserted into an empty frame
  // makes it 5.
  if (columns_.size() == 1) row_count_ = n;
  return {};
}

Result<Series> DataFrame::get_column(std::string_view key) const {
  const Series* column = find(key);
  if (!column) return column_not_found(key);
  return *column;
}

void DataFrame::drop(std::span<const std::string> keys) {
  for (const std::string& key : keys) columns_.erase(key);
}

Result<void> DataFrame::rename(std::span<const std::pair<std::string, std::string>> pairs) {
  TextMap<std::string> renames;
  renames.reserve(pairs.size());
  // A repeated old name keeps only its last new name.
  for (const auto& [from, to] : pairs) renames.insert_or_assign(from, to);
  for (const auto& [from, to] : renames) {
    if (!columns_.contains(from)) return column_not_found(from);
  }
  // Nothing below fails but for memory; build the moved columns first so that
  // a failed allocation leaves the frame as it was.
  ColumnMap moved;
  moved.reserve(renames.size());
  for (const auto& [from, to] : renames) {
    Series column = columns_.find(from)->second;
    column.set_name(to);
    moved.insert_or_assign(to, std::move(column));
  }
  columns_.reserve(columns_.size() + moved.size());
  // All old names are erased before any insert, so the pairs a->b and b->a swap the two columns
  // rather than one overwriting the other.
  for (const auto& [from, to] : renames) columns_.erase(from);
  for (auto& [to, column] : moved) columns_.insert_or_assign(to, column);
  return {};
}

std::string DataFrame::repr() const {
  return "DataFrame(rows=" + std::to_string(row_count_) + ", cols=" + std::to_string(columns_.size()) + ")";
}

}  // namespace tarnix::table
