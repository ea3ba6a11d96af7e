#include "core/table/join.h"

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/table/keyed_map.h"
#include "core/table/result_columns.h"

namespace tarnix::table {
namespace {

// The row pairs of the result: left positions and right positions (kNoRow
// for an unmatched left row).
struct RowPairs {
  std::vector<std::uint64_t> left;
  std::vector<std::uint64_t> right;
};

// Keys as 32-bit patterns: a Float32 value's bits, an Int32 value itself.
template <typename T>
std::uint32_t key_bits(T value) {
  return std::bit_cast<std::uint32_t>(value);
}

// The right rows of each key as a chain: the first row of every key, and for
// every row the next row of the same key. The map holds one entry per
// distinct key, however many rows share it.
template <typename T>
RowPairs match_rows(std::span<const T> left, std::span<const T> right, bool keep_unmatched) {
  Bits32Map<std::uint32_t, std::uint64_t> first;  // key -> first right row
  first.reserve(right.size());
  std::vector<std::uint64_t> next(right.size(), kNoRow);
  // Built from the last row back so that each chain runs in ascending order.
  for (std::uint64_t j = right.size(); j-- > 0;) {
    auto [it, inserted] = first.try_emplace(key_bits(right[j]), j);
    if (!inserted) {
      next[j] = it->second;
      it.value() = j;
    }
  }
  RowPairs pairs;
  pairs.left.reserve(left.size());
  pairs.right.reserve(left.size());
  for (std::uint64_t i = 0; i < left.size(); ++i) {
    const auto it = first.find(key_bits(left[i]));
    if (it == first.end()) {
      if (keep_unmatched) {
        pairs.left.push_back(i);
        pairs.right.push_back(kNoRow);
      }
      continue;
    }
    for (std::uint64_t j = it->second; j != kNoRow; j = next[j]) {
      pairs.left.push_back(i);
      pairs.right.push_back(j);
    }
  }
  return pairs;
}

// The key each right column is stored under.
std::string right_key(const DataFrame& left, const std::string& key) {
  return left.find(key) ? key + "_y" : key;
}

// Refuses a result in which two columns would be stored under one key.
Result<void> check_result_keys(const DataFrame& left, const DataFrame& right, std::string_view right_on) {
  TextMap<bool> keys;
  keys.reserve(left.column_count() + right.column_count());
  for (const auto& [key, column] : left.columns()) keys.insert_or_assign(key, true);
  for (const auto& [key, column] : right.columns()) {
    if (key == right_on) continue;
    std::string stored = right_key(left, key);
    if (!keys.try_emplace(stored, true).second) return duplicate_column(stored);
  }
  return {};
}

// Every column of `frame` but `skip` gathered at the positions, into result.
Result<void> add_columns(DataFrame& result, const DataFrame& frame, std::span<const std::uint64_t> positions,
                         const DataFrame* left, std::string_view skip) {
  for (const auto& [key, column] : frame.columns()) {
    if (left && key == skip) continue;
    TARNIX_TRY(values, gather_values(column, positions));
    std::string stored = left ? right_key(*left, key) : key;
    result.store(std::move(stored), Series(key, std::move(values), default_index_labels(positions.size())));
  }
  return {};
}

Result<void> check_lengths(const DataFrame& frame, std::span<const std::uint64_t> positions) {
  const std::uint64_t needed = rows_addressed(positions);
  for (const auto& [key, column] : frame.columns()) {
    if (column.element_count() < needed) return column_length_mismatch();
  }
  return {};
}

}  // namespace

Result<DataFrame> join(const DataFrame& left, const DataFrame& right, std::string_view left_on,
                       std::string_view right_on, std::string_view how) {
  const Series* left_key = left.find(left_on);
  if (!left_key) return key_error("Column " + std::string(left_on) + " not found in left DataFrame");
  const Series* right_key_column = right.find(right_on);
  if (!right_key_column) return key_error("Column " + std::string(right_on) + " not found in right DataFrame");
  const DType dtype = left_key->dtype();
  if (dtype != right_key_column->dtype()) return type_error("Join columns must have the same dtype");
  if (how != "inner" && how != "left") return value_error("Only 'inner' and 'left' joins are supported");
  if (!is_f32_or_i32(dtype)) return type_error("Join columns must be Float32 or Int32");
  if (auto ok = check_result_keys(left, right, right_on); !ok) return ok.take_error();

  const bool keep_unmatched = how == "left";
  const RowPairs pairs =
      dtype == DType::Float32
          ? match_rows(left_key->data().values<float>(), right_key_column->data().values<float>(), keep_unmatched)
          : match_rows(left_key->data().values<std::int32_t>(), right_key_column->data().values<std::int32_t>(),
                       keep_unmatched);
  if (auto ok = check_lengths(left, pairs.left); !ok) return ok.take_error();
  if (auto ok = check_lengths(right, pairs.right); !ok) return ok.take_error();

  DataFrame result;
  if (auto ok = add_columns(result, left, pairs.left, nullptr, {}); !ok) return ok.take_error();
  if (auto ok = add_columns(result, right, pairs.right, &left, right_on); !ok) return ok.take_error();
  result.set_row_count(pairs.left.size());
  return result;
}

}  // namespace tarnix::table
