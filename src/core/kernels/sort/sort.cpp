#include "core/kernels/sort/sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "core/kernels/sort/parallel_sort.h"
#include "core/kernels/sort/radix_sort.h"

namespace tarnix {
namespace {

// Up to this many values an insertion sort does the work in place.
constexpr std::size_t kInsertionMax = 20;
// Up to this many a stable merge sort beats setting up the radix passes.
constexpr std::size_t kMergeMax = 1024;

// Moves every NaN behind the numbers, both in input order; returns the count
// of numbers. The comparisons that follow then only ever meet numbers.
template <typename T, typename IsNan>
std::size_t partition_nans(std::span<T> items, IsNan is_nan) {
  T nans[kMergeMax];
  std::size_t nan_count = 0;
  std::size_t numbers = 0;
  for (const T item : items) {
    if (is_nan(item)) {
      nans[nan_count++] = item;
    } else {
      items[numbers++] = item;
    }
  }
  std::copy_n(nans, nan_count, items.begin() + numbers);
  return numbers;
}

// Stable insertion sort: each new item moves left while it goes before its
// left neighbour.
template <typename T, typename Less>
void insertion_sort(std::span<T> items, Less less) {
  for (std::size_t i = 1; i < items.size(); ++i) {
    const T item = items[i];
    std::size_t j = i;
    for (; j > 0 && less(item, items[j - 1]); --j) items[j] = items[j - 1];
    items[j] = item;
  }
}

// Orders at most kMergeMax `items` ascending (NaNs last) by comparison, then
// reverses them when descending.
template <typename T, typename IsNan, typename Less>
void comparison_sort(std::span<T> items, bool descending, IsNan is_nan, Less less) {
  const auto numbers = items.first(partition_nans(items, is_nan));
  if (numbers.size() <= kInsertionMax) {
    insertion_sort(numbers, less);
  } else {
    std::stable_sort(numbers.begin(), numbers.end(), less);
  }
  if (descending) std::reverse(items.begin(), items.end());
}

template <typename Index>
bool radix_argsort(std::span<const float> values, std::span<float> out, bool descending) {
  using Items = radix::PositionItems<Index>;
  auto x = radix::try_allocate<typename Items::Item>(values.size());
  auto y = radix::try_allocate<typename Items::Item>(values.size());
  if (!x || !y) return false;
  return radix::LsdSort<11, Items>::run(values, out, descending, x.get(), y.get());
}

}  // namespace

bool sort_f32(std::span<const float> values, std::span<float> out, bool descending) {
  const std::size_t n = values.size();
  if (n <= kMergeMax) {
    std::copy(values.begin(), values.end(), out.begin());
    comparison_sort(out, descending, [](float v) { return std::isnan(v); }, [](float a, float b) { return a < b; });
    return true;
  }
  if (n <= kSerialSortMax) {
    auto scratch = radix::try_allocate<float>(n);
    if (!scratch) return false;
    return radix::LsdSort<11, radix::ValueItems>::run(values, out, descending, scratch.get(), nullptr);
  }
  return parallel_sort_f32(values, out, descending);
}

bool argsort_f32(std::span<const float> values, std::span<float> out, bool descending) {
  const std::size_t n = values.size();
  if (n <= kMergeMax) {
    std::uint32_t positions[kMergeMax];
    const std::span<std::uint32_t> order(positions, n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    comparison_sort(
        order, descending, [&](std::uint32_t i) { return std::isnan(values[i]); },
        [&](std::uint32_t a, std::uint32_t b) { return values[a] < values[b]; });
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<float>(order[i]);
    return true;
  }
  if (n <= (std::size_t{1} << 32)) return radix_argsort<std::uint32_t>(values, out, descending);
  return radix_argsort<std::uint64_t>(values, out, descending);
}

}  // namespace tarnix
