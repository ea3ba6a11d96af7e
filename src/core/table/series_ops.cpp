#include "core/table/series_ops.h"

#include <algorithm>
#include <bit>
#include <string>

#include "core/table/column_values.h"
#include "core/table/keyed_map.h"

namespace tarnix::table {
namespace {

constexpr std::uint64_t kDefaultCount = 5;

// The value tables start sparse, so that most lookups end at their first slot
// and the probe loop's branches stay predictable; once large, where each
// lookup misses the cache anyway, they fill denser to touch less memory.
constexpr float kSparseLoad = 0.25f;
constexpr float kDenseLoad = 0.5f;
constexpr std::size_t kDenseFrom = std::size_t{1} << 16;

template <typename Table>
Table sparse_table() {
  Table table;
  table.max_load_factor(kSparseLoad);
  return table;
}

// After an insertion.
template <typename Table>
void settle_load(Table& table) {
  if (table.size() == kDenseFrom) table.max_load_factor(kDenseLoad);
}

// Counts of distinct 32-bit keys. A slot holds the low 32 bits of its count,
// which keeps it at 8 bytes (one cache miss a lookup in a large table); the
// rare carries past 2^32 go to a side table.
template <typename Key>
class KeyCounts {
 public:
  void add(Key key) {
    const auto [it, inserted] = low_.try_emplace(key, 0u);
    if (inserted) settle_load(low_);
    if (++it.value() == 0) ++high_[key];
  }

  // (key, count) in the table's order.
  template <typename Visit>
  void for_each(Visit visit) const {
    for (const auto& [key, low] : low_) {
      std::uint64_t count = low;
      if (!high_.empty()) {
        if (const auto carry = high_.find(key); carry != high_.end()) count += carry->second << 32;
      }
      visit(key, count);
    }
  }

  std::size_t size() const { return low_.size(); }

 private:
  Bits32Map<Key, std::uint32_t> low_ = sparse_table<Bits32Map<Key, std::uint32_t>>();
  Bits32Map<Key, std::uint64_t> high_;
};

Result<void> require_f32_or_i32(const Series& column, const char* method) {
  if (is_f32_or_i32(column.dtype())) return {};
  return type_error(std::string("Unsupported DType for ") + method);
}

// Values begin .. end - 1 as a Float32 column with the given labels.
Result<Series> value_range(const Series& column, std::uint64_t begin, std::uint64_t end, Labels labels) {
  TARNIX_TRY(array, core_array_zeros(Shape{end - begin}, DType::Float32));
  copy_as_f32(column.data(), begin, end, array.values<float>().data());
  return Series(column.name(), share(std::move(array)), std::move(labels));
}

// The distinct values of a column of T, in order of first occurrence, through
// a keyed set of their 32-bit patterns.
template <typename T>
std::vector<float> distinct_values(std::span<const T> values) {
  using Key = std::conditional_t<std::is_same_v<T, float>, std::uint32_t, std::int32_t>;
  auto seen = sparse_table<Bits32Set<Key>>();
  std::vector<float> out;
  for (const T v : values) {
    if (seen.insert(std::bit_cast<Key>(v)).second) {
      out.push_back(static_cast<float>(v));
      settle_load(seen);
    }
  }
  return out;
}

}  // namespace

Result<Series> series_head(const Series& column, std::optional<std::uint64_t> n) {
  if (auto ok = require_f32_or_i32(column, "head"); !ok) return ok.take_error();
  const std::uint64_t k = std::min(n.value_or(kDefaultCount), column.element_count());
  if (column.labels().size() < k) return index_length_mismatch();
  return value_range(column, 0, k, column.labels().slice(0, k));
}

Result<Series> series_tail(const Series& column, std::optional<std::uint64_t> n) {
  if (auto ok = require_f32_or_i32(column, "tail"); !ok) return ok.take_error();
  const std::uint64_t count = column.element_count();
  const std::uint64_t k = std::min(n.value_or(kDefaultCount), count);
  const std::uint64_t start = count - k;
  // Labels are needed from start on only: a column with fewer labels than
  // values still has a tail when the kept values lie past its last label.
  const Labels& labels = column.labels();
  if (labels.size() < start) return index_length_mismatch();
  return value_range(column, start, count, labels.slice(start, labels.size()));
}

Result<Series> series_unique(const Series& column) {
  if (auto ok = require_f32_or_i32(column, "unique"); !ok) return ok.take_error();
  const CoreArray& data = column.data();
  const std::vector<float> out = data.dtype() == DType::Float32 ? distinct_values(data.values<float>())
                                                                 : distinct_values(data.values<std::int32_t>());
  return Series::from_f32(column.name(), out, default_index_labels(out.size()));
}

Result<ValueCounts> series_value_counts(const Series& column) {
  if (auto ok = require_f32_or_i32(column, "value_counts"); !ok) return ok.take_error();
  const CoreArray& data = column.data();
  if (data.dtype() == DType::Int32) {
    KeyCounts<std::int32_t> table;
    for (const std::int32_t v : data.values<std::int32_t>()) table.add(v);
    std::vector<std::pair<std::int32_t, std::uint64_t>> out;
    out.reserve(table.size());
    table.for_each([&](std::int32_t value, std::uint64_t count) { out.emplace_back(value, count); });
    return ValueCounts(std::move(out));
  }
  // Both zeros count under +0.0's pattern; the key shown is the zero met first.
  constexpr std::uint32_t kSignBit = 0x80000000u;
  KeyCounts<std::uint32_t> table;
  std::optional<float> first_zero;
  for (const float v : data.values<float>()) {
    std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    if ((bits & ~kSignBit) == 0) {
      if (!first_zero) first_zero = v;
      bits = 0;
    }
    table.add(bits);
  }
  std::vector<std::pair<float, std::uint64_t>> out;
  out.reserve(table.size());
  table.for_each([&](std::uint32_t bits, std::uint64_t count) {
    out.emplace_back(bits == 0 ? *first_zero : std::bit_cast<float>(bits), count);
  });
  return ValueCounts(std::move(out));
}

}  // namespace tarnix::table
