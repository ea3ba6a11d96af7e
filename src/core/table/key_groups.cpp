#include "core/table/key_groups.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <span>

#include "core/kernels/sort/row_order.h"
#include "core/table/column_values.h"
#include "core/table/keyed_map.h"

namespace tarnix::table {
namespace {

constexpr std::uint32_t kNoGroup = std::numeric_limits<std::uint32_t>::max();

// Distinct keys in order of first occurrence, and each element's index into
// them.
struct Factorized {
  std::vector<std::uint32_t> keys;
  std::vector<std::uint32_t> ids;
};

template <typename Lookup>
Factorized factorize(std::span<const std::uint32_t> bits, Lookup&& slot_of) {
  Factorized f;
  f.ids.resize(bits.size());
  for (std::size_t p = 0; p < bits.size(); ++p) {
    std::uint32_t& slot = slot_of(bits[p]);
    if (slot == kNoGroup) {
      slot = static_cast<std::uint32_t>(f.keys.size());
      f.keys.push_back(bits[p]);
    }
    f.ids[p] = slot;
  }
  return f;
}

Factorized factorize_keys(std::span<const std::uint32_t> bits, DType type) {
  if (type == DType::Int32 && !bits.empty()) {
    const auto as_int = [](std::uint32_t b) { return static_cast<std::int32_t>(b); };
    const auto [low, high] = std::minmax_element(bits.begin(), bits.end(),
                                                 [&](std::uint32_t a, std::uint32_t b) { return as_int(a) < as_int(b); });
    const std::int64_t lowest = as_int(*low);
    const std::uint64_t span = static_cast<std::uint64_t>(as_int(*high) - lowest) + 1;
    if (span <= std::max<std::uint64_t>(std::uint64_t{1} << 16, 2 * bits.size())) {
      std::vector<std::uint32_t> table(span, kNoGroup);
      return factorize(bits, [&](std::uint32_t key) -> std::uint32_t& {
        return table[static_cast<std::uint64_t>(as_int(key) - lowest)];
      });
    }
  }
  Bits32Map<std::uint32_t, std::uint32_t> slots;
  return factorize(bits,
                   [&](std::uint32_t key) -> std::uint32_t& { return slots.try_emplace(key, kNoGroup).first.value(); });
}

}  // namespace

float key_value(DType type, std::uint32_t bits) {
  return type == DType::Float32 ? std::bit_cast<float>(bits) : static_cast<float>(static_cast<std::int32_t>(bits));
}

Result<KeyGroups> group_keys(const CoreArray& column) {
  KeyGroups g;
  g.type = column.dtype();
  if (!is_f32_or_i32(g.type)) return g;
  Factorized f = factorize_keys(column.values<std::uint32_t>(), g.type);

  // The stable ascending order of the distinct keys, then every element's
  // first-occurrence index replaced by its key's place in that order.
  std::vector<std::uint64_t> order(f.keys.size());
  const bool sorted =
      g.type == DType::Float32
          ? row_order_f32({reinterpret_cast<const float*>(f.keys.data()), f.keys.size()}, order, false)
          : row_order_i32({reinterpret_cast<const std::int32_t*>(f.keys.data()), f.keys.size()}, order, false);
  if (!sorted) return memory_error();
  std::vector<std::uint32_t> rank(order.size());
  g.keys.resize(order.size());
  for (std::size_t r = 0; r < order.size(); ++r) {
    rank[order[r]] = static_cast<std::uint32_t>(r);
    g.keys[r] = f.keys[order[r]];
  }
  g.sizes.assign(order.size(), 0);
  for (std::uint32_t& id : f.ids) {
    id = rank[id];
    ++g.sizes[id];
  }
  g.group_of = std::move(f.ids);
  return g;
}

}  // namespace tarnix::table
