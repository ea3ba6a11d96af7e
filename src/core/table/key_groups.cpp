/*
 * Groups a Float32 or Int32 column's elements by key. group_keys reads the elements as 32-bit
 * patterns and tries the dense path for Int32, falling back to the hashed path. Both paths fill
 * keys in ascending order and sizes. Dense sets up a value-indexed table, and hashed sets up a
 * per-element list, and KeyGroups::group reads whichever was filled. KeyGrouping is a friend so
 * that it can fill those private fields.
 */
#include "core/table/key_groups.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <span>

#include "core/kernels/sort/row_order.h"
#include "core/runtime/pool.h"
#include "core/table/column_values.h"
#include "core/table/keyed_map.h"

namespace tarnix::table {

class KeyGrouping {
 public:
  // Int32 keys that span a short range: one pass counts each value in a table
  // indexed by value; walking the table in value order numbers the keys.
  static bool dense(std::span<const std::uint32_t> bits, KeyGroups& g) {
    if (bits.empty()) return false;
    std::int32_t low = std::numeric_limits<std::int32_t>::max();
    std::int32_t high = std::numeric_limits<std::int32_t>::min();
    for (const std::uint32_t b : bits) {
      const auto v = static_cast<std::int32_t>(b);
      low = std::min(low, v);
      high = std::max(high, v);
    }
    // The range is computed in 64 bits: low -2147483648 and high 2147483647 give 4294967296, which
    // 32 bits could not hold.
    const std::uint64_t span = static_cast<std::uint64_t>(std::int64_t{high} - low) + 1;
    // The table may have up to 65536 slots or twice the element count, whichever is larger. For
    // example, 1000 elements spanning 69996 values go to the hashed path.
    if (span > std::max<std::uint64_t>(std::uint64_t{1} << 16, 2 * bits.size())) return false;
    auto offset = [low](std::uint32_t b) {
      return static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(b)} - low);
    };
    std::vector<std::uint64_t> counts(span, 0);
    for (const std::uint32_t b : bits) ++counts[offset(b)];
    g.table_.assign(span, 0);
    for (std::uint64_t i = 0; i < span; ++i) {
      if (counts[i] == 0) continue;
      // Slots of values that never occur stay 0, but they are never read, since every element's
      // value has a count.
      g.table_[i] = static_cast<std::uint32_t>(g.keys.size());
      // Walking i upward yields the keys in ascending order, each stored as its Int32 bit pattern.
      g.keys.push_back(static_cast<std::uint32_t>(static_cast<std::int32_t>(low + static_cast<std::int64_t>(i))));
      g.sizes.push_back(counts[i]);
    }
    g.dense_ = true;
    g.low_ = low;
    // The dense path keeps no per-element list; group() recomputes the slot from the column's own
    // element.
    g.bits_ = bits.data();
    return true;
  }

  // Any keys: a hash map finds the distinct keys in order of first
  // occurrence; only they are sorted (stably, so 0.0 and -0.0 keep that
  // order); then every element looks up its key's place, in pieces on the
  // pool.
  static Result<void> hashed(std::span<const std::uint32_t> bits, KeyGroups& g) {
    Bits32Map<std::uint32_t, std::uint32_t> slots;
    std::vector<std::uint32_t> first_seen;
    for (const std::uint32_t b : bits) {
      // try_emplace reports an insertion only the first time a pattern is met, so first_seen holds
      // each distinct key once, in first-occurrence order.
      if (slots.try_emplace(b, 0).second) first_seen.push_back(b);
    }
    std::vector<std::uint64_t> order(first_seen.size());
    const auto* as_f32 = reinterpret_cast<const float*>(first_seen.data());
    const auto* as_i32 = reinterpret_cast<const std::int32_t*>(first_seen.data());
    const bool sorted = g.type == DType::Float32 ? row_order_f32({as_f32, first_seen.size()}, order, false)
                                                 : row_order_i32({as_i32, first_seen.size()}, order, false);
    // A failed sort is reported as a memory error.
    if (!sorted) return memory_error();
    g.keys.resize(order.size());
    for (std::size_t r = 0; r < order.size(); ++r) {
      g.keys[r] = first_seen[order[r]];
      // Each slot's placeholder 0 is replaced by the key's rank, which becomes its group index.
      slots[g.keys[r]] = static_cast<std::uint32_t>(r);
    }
    g.group_of_.resize(bits.size());
    pool::parallel_for(bits.size(), std::size_t{1} << 16, [&](std::size_t begin, std::size_t end) {
      // The map is only read here, and each piece writes its own range of group_of_.
      for (std::size_t p = begin; p < end; ++p) g.group_of_[p] = slots.find(bits[p])->second;
    });
    g.sizes.assign(g.keys.size(), 0);
    for (const std::uint32_t id : g.group_of_) ++g.sizes[id];
    return {};
  }
};

float key_value(DType type, std::uint32_t bits) {
  // Int32 keys above 2^24 round, e.g. 16777217 gives 16777216.
  return type == DType::Float32 ? std::bit_cast<float>(bits) : static_cast<float>(static_cast<std::int32_t>(bits));
}

Result<KeyGroups> group_keys(const CoreArray& column) {
  KeyGroups g;
  g.type = column.dtype();
  // Other dtypes yield no keys and no sizes, with only the type set.
  if (!is_f32_or_i32(g.type)) return g;
  const std::span<const std::uint32_t> bits = column.values<std::uint32_t>();
  if (g.type == DType::Int32 && KeyGrouping::dense(bits, g)) return g;
  if (auto ok = KeyGrouping::hashed(bits, g); !ok) return ok.take_error();
  return g;
}

}  // namespace tarnix::table
