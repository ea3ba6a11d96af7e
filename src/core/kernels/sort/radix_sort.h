// Stable least-significant-digit radix sort of Float32 data by value, the
// engine behind sort and argsort for all but the smallest inputs (and behind
// the row order of tables, whose keys may also be Int32: see row_order.h).
//
// Order: ascending by IEEE `<`, values that compare equal (including -0.0 and
// +0.0) in input order, every NaN after every number, NaNs in input order.
// Descending output is the exact reverse of that sequence. Because the sort is
// stable and a NaN never meets a comparison, the result is the one any stable
// comparison sort gives on the NaN-free part, at every size.
//
// The passes work on "items" (the values themselves for sort, key and position
// pairs for argsort). The first pass reads the source floats, drops the NaNs
// straight into their final slots and builds the items; the last pass writes
// the final floats; passes in between move items between two scratch buffers.
// A pass whose digit is the same for every key changes nothing and is skipped.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>

namespace tarnix::radix {

// The key of a non-NaN float: unsigned keys compare as the floats do under `<`,
// and -0.0 shares the key of +0.0 so the two stay in input order.
constexpr std::uint32_t float_key(std::uint32_t bits) {
  const std::uint32_t sign = bits >> 31;
  const std::uint32_t magnitude = bits & 0x7FFFFFFFu;
  return 0x80000000u + ((magnitude ^ (0u - sign)) + sign);
}

constexpr bool is_nan_bits(std::uint32_t bits) { return (bits & 0x7FFFFFFFu) > 0x7F800000u; }

// A flat position as a Float32 value, rounded to nearest with ties to even
// whatever the floating-point environment says (exact below 2^24).
constexpr float position_to_f32(std::uint64_t position) {
  if (position < (std::uint64_t{1} << 24)) return static_cast<float>(static_cast<std::uint32_t>(position));
  const int shift = (63 - std::countl_zero(position)) - 23;  // keep 24 significant bits
  std::uint64_t mantissa = position >> shift;
  const std::uint64_t rest = position & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (mantissa & 1))) ++mantissa;  // may reach 2^24: still exact
  float scaled = static_cast<float>(static_cast<std::uint32_t>(mantissa));
  for (int i = 0; i < shift; ++i) scaled *= 2.0f;  // exact: powers of two up to 2^64
  return scaled;
}

// Float32 sources: NaNs go last, the other values sort by float_key. Items
// types name their source and output element types (Source, Out) and say
// which source values are NaN and what key the others sort by.
struct FloatSource {
  using Source = float;
  static bool is_nan(float value) { return is_nan_bits(std::bit_cast<std::uint32_t>(value)); }
  static std::uint32_t source_key(float value) { return float_key(std::bit_cast<std::uint32_t>(value)); }
};

// Items of sort: the values themselves (never NaN once inside the passes).
struct ValueItems : FloatSource {
  using Out = float;
  using Item = float;
  static Item make(float value, std::uint64_t) { return value; }
  static std::uint32_t key(Item item) { return float_key(std::bit_cast<std::uint32_t>(item)); }
  static float emit(Item item) { return item; }
  static float emit_nan(float value, std::uint64_t) { return value; }
};

// Items of argsort: the key and the flat position it came from.
template <typename Index>
struct PositionItems : FloatSource {
  using Out = float;
  struct Item {
    std::uint32_t key;
    Index position;
  };
  static Item make(float value, std::uint64_t position) {
    return {float_key(std::bit_cast<std::uint32_t>(value)), static_cast<Index>(position)};
  }
  static std::uint32_t key(const Item& item) { return item.key; }
  static float emit(const Item& item) { return position_to_f32(item.position); }
  static float emit_nan(float, std::uint64_t position) { return position_to_f32(position); }
};

struct FreeDeleter {
  void operator()(void* p) const noexcept { std::free(p); }
};

template <typename T>
using Scratch = std::unique_ptr<T[], FreeDeleter>;

// Uninitialised scratch storage for trivial types, or null when memory runs
// out. (Huge-page advice was tried here: with other large allocations coming
// and going between calls it made the argsort of 10^7 values slower.)
template <typename T>
Scratch<T> try_allocate(std::size_t count) {
  static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= alignof(std::max_align_t));
  if (count == 0) count = 1;
  // No object may be larger than the address difference type allows.
  if (count > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) / sizeof(T)) return nullptr;
  return Scratch<T>(static_cast<T*>(std::malloc(count * sizeof(T))));
}

// The sort on the calling thread, in digits of kBits bits.
template <int kBits, typename Items>
class LsdSort {
 public:
  using Item = typename Items::Item;
  static constexpr int kDigits = (32 + kBits - 1) / kBits;
  static constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  static constexpr std::uint32_t kMask = static_cast<std::uint32_t>(kBuckets - 1);

  // `src` and `out` have the same length n. `x` must hold n items; `y` too,
  // except that for ValueItems it may be null, and then the part of `out` that
  // the numbers finally occupy serves as the second buffer. False when memory
  // runs out.
  using Source = typename Items::Source;
  using Out = typename Items::Out;

  static bool run(std::span<const Source> src, std::span<Out> out, bool descending, Item* x, Item* y) {
    LsdSort sort(src, out, descending);
    return sort.sort(x, y);
  }

 private:
  using Counts = std::size_t[kBuckets];

  LsdSort(std::span<const Source> src, std::span<Out> out, bool descending)
      : src_(src), out_(out), n_(src.size()), descending_(descending) {}

  static std::uint32_t digit(std::uint32_t key, int d) { return (key >> (d * kBits)) & kMask; }

  bool sort(Item* x, Item* y) {
    auto counts = try_allocate<Counts>(kDigits);
    if (!counts) return false;
    const std::size_t nans = count(counts.get());
    m_ = n_ - nans;
    if constexpr (std::is_same_v<Item, float>) {
      if (!y) y = out_.data() + (descending_ ? nans : 0);
    }

    // Digits that are the same for every key change nothing. At least one
    // pass always runs: the first is also the one that places the NaNs.
    int passes[kDigits];
    int pass_count = 0;
    for (int d = 0; d < kDigits; ++d) {
      if (std::none_of(counts[d], counts[d] + kBuckets, [&](std::size_t t) { return t == m_; })) passes[pass_count++] = d;
    }
    if (pass_count == 0) passes[pass_count++] = 0;

    const Item* from = nullptr;
    for (int i = 0; i < pass_count; ++i) {
      const int d = passes[i];
      std::size_t running = 0;
      for (std::size_t b = 0; b < kBuckets; ++b) {
        const std::size_t here = counts[d][b];
        counts[d][b] = running;
        running += here;
      }
      // The last pass writes the output; before it the items alternate so
      // that the pass before the last writes x.
      Item* to = i + 1 == pass_count ? nullptr : ((pass_count - 2 - i) % 2 == 0 ? x : y);
      scatter(from, d, counts[d], to);
      from = to;
    }
    return true;
  }

  // Counts every digit of the numbers; returns the count of NaNs.
  std::size_t count(Counts* counts) const {
    for (int d = 0; d < kDigits; ++d) std::fill_n(counts[d], kBuckets, std::size_t{0});
    std::size_t nans = 0;
    for (const Source value : src_) {
      if (Items::is_nan(value)) {
        ++nans;
        continue;
      }
      const std::uint32_t key = Items::source_key(value);
      for (int d = 0; d < kDigits; ++d) ++counts[d][digit(key, d)];
    }
    return nans;
  }

  // Writes an item to its slot: into the next buffer, or, on the last pass, as
  // the final float into the output (reversed when descending).
  template <bool kFinal, bool kDescending>
  void put(const Item& item, std::size_t slot, Item* to) const {
    if constexpr (!kFinal) {
      to[slot] = item;
    } else if constexpr (kDescending) {
      out_[n_ - 1 - slot] = Items::emit(item);
    } else {
      out_[slot] = Items::emit(item);
    }
  }

  // The first pass reads the source: NaNs go straight to their final places
  // after the numbers, in input order.
  template <bool kFinal, bool kDescending>
  void scatter_source(int d, Counts& offsets, Item* to) const {
    std::size_t nan_slot = m_;
    for (std::size_t i = 0; i < n_; ++i) {
      const Source value = src_[i];
      if (Items::is_nan(value)) [[unlikely]] {
        out_[descending_ ? n_ - 1 - nan_slot : nan_slot] = Items::emit_nan(value, i);
        ++nan_slot;
        continue;
      }
      put<kFinal, kDescending>(Items::make(value, i), offsets[digit(Items::source_key(value), d)]++, to);
    }
  }

  template <bool kFinal, bool kDescending>
  void scatter_items(const Item* from, int d, Counts& offsets, Item* to) const {
    for (std::size_t i = 0; i < m_; ++i) {
      const Item item = from[i];
      put<kFinal, kDescending>(item, offsets[digit(Items::key(item), d)]++, to);
    }
  }

  // One pass, its shape fixed at compile time.
  void scatter(const Item* from, int d, Counts& offsets, Item* to) const {
    const bool final = to == nullptr;
    if (from == nullptr) {
      if (!final) return scatter_source<false, false>(d, offsets, to);
      if (descending_) return scatter_source<true, true>(d, offsets, to);
      return scatter_source<true, false>(d, offsets, to);
    }
    if (!final) return scatter_items<false, false>(from, d, offsets, to);
    if (descending_) return scatter_items<true, true>(from, d, offsets, to);
    return scatter_items<true, false>(from, d, offsets, to);
  }

  std::span<const Source> src_;
  std::span<Out> out_;
  std::size_t n_;
  std::size_t m_ = 0;  // the numbers (non-NaN values)
  bool descending_;
};

}  // namespace tarnix::radix
