// DataFrame: columns stored under text keys in an unordered keyed map, and a
// row count.
//
// The map key and the name inside the stored Series are separate texts:
// insert and the columns setter keep each Series' own name, rename and the CSV
// reader make the two equal. Iteration follows the map's slots (keyed_map.h):
// it differs between runs and maps, is stable for an unchanged frame, and
// copies of a frame keep it. Copying a frame copies the map but shares the
// column arrays and label storage (immutable), so snapshots are cheap.
//
// Only insert ties the row count to the columns; the setters check nothing, so
// operations that walk rows must check each column with require_rows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/result.h"
#include "core/table/keyed_map.h"
#include "core/table/series.h"

namespace tarnix::table {

using ColumnMap = TextMap<Series>;

class DataFrame {
 public:
  // No columns (a map with fresh hash keys), row count 0.
  DataFrame() = default;
  DataFrame(ColumnMap columns, std::uint64_t row_count) : columns_(std::move(columns)), row_count_(row_count) {}

  const ColumnMap& columns() const { return columns_; }
  std::uint64_t row_count() const { return row_count_; }
  std::size_t column_count() const { return columns_.size(); }

  // The setters: stored as given, nothing checked.
  void set_columns(ColumnMap columns) { columns_ = std::move(columns); }
  void set_row_count(std::uint64_t rows) { row_count_ = rows; }

  // The column stored under the key, or null.
  const Series* find(std::string_view key) const;

  // Stores the column under the key, replacing one stored there. Into an empty
  // map the column's element count becomes the row count; otherwise it must
  // equal the row count, else ValueError "Column length mismatch" and nothing
  // changes.
  Result<void> insert(std::string key, Series column);

  // The column under the key; KeyError "Column {key} not found" when absent.
  Result<Series> get_column(std::string_view key) const;

  // Removes the columns under the keys that are present; others are ignored.
  void drop(std::span<const std::string> keys);

  // Renames old -> new for each pair (given in the caller's order). Every old
  // name must be a column, else KeyError "Column {old} not found" (the first
  // such name in the order of a fresh keyed map of the pairs) and nothing
  // changes. The pairs move in that map's order into a second fresh map (a
  // later pair onto the same new name wins), which is then merged into the
  // columns, replacing columns stored under the new names. Each moved Series
  // takes its new key as its name.
  Result<void> rename(std::span<const std::pair<std::string, std::string>> pairs);

  // Stores the column under the key, replacing one stored there; no checks.
  // For operations that build a new frame.
  void store(std::string key, Series column);

  // "DataFrame(rows={row_count}, cols={column count})".
  std::string repr() const;

 private:
  ColumnMap columns_;
  std::uint64_t row_count_ = 0;
};

// KeyError "Column {name} not found".
Error column_not_found(std::string_view name);

}  // namespace tarnix::table
