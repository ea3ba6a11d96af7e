#include "core/kernels/sort/row_order.h"

#include "core/kernels/sort/radix_sort.h"

namespace tarnix {
namespace {

// Int32 keys: flipping the sign bit makes unsigned order the signed order.
struct Int32Source {
  using Source = std::int32_t;
  static bool is_nan(std::int32_t) { return false; }
  static std::uint32_t source_key(std::int32_t value) { return static_cast<std::uint32_t>(value) ^ 0x80000000u; }
};

template <typename SourceRule, typename Index>
struct RowItems : SourceRule {
  using Out = std::uint64_t;
  struct Item {
    std::uint32_t key;
    Index position;
  };
  static Item make(typename SourceRule::Source value, std::uint64_t position) {
    return {SourceRule::source_key(value), static_cast<Index>(position)};
  }
  static std::uint32_t key(const Item& item) { return item.key; }
  static std::uint64_t emit(const Item& item) { return item.position; }
  static std::uint64_t emit_nan(typename SourceRule::Source, std::uint64_t position) { return position; }
};

template <typename SourceRule, typename Index>
bool radix_row_order(std::span<const typename SourceRule::Source> keys, std::span<std::uint64_t> out,
                     bool descending) {
  using Items = RowItems<SourceRule, Index>;
  auto x = radix::try_allocate<typename Items::Item>(keys.size());
  auto y = radix::try_allocate<typename Items::Item>(keys.size());
  if (!x || !y) return false;
  return radix::LsdSort<11, Items>::run(keys, out, descending, x.get(), y.get());
}

template <typename SourceRule>
bool row_order(std::span<const typename SourceRule::Source> keys, std::span<std::uint64_t> out, bool descending) {
  const std::size_t n = keys.size();
  if (n < 2) {
    if (n == 1) out[0] = 0;
    return true;
  }
  if (n <= (std::size_t{1} << 32)) return radix_row_order<SourceRule, std::uint32_t>(keys, out, descending);
  return radix_row_order<SourceRule, std::uint64_t>(keys, out, descending);
}

}  // namespace

bool row_order_f32(std::span<const float> keys, std::span<std::uint64_t> out, bool descending) {
  return row_order<radix::FloatSource>(keys, out, descending);
}

bool row_order_i32(std::span<const std::int32_t> keys, std::span<std::uint64_t> out, bool descending) {
  return row_order<Int32Source>(keys, out, descending);
}

}  // namespace tarnix
