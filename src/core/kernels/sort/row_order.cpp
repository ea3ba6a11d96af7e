#include "core/kernels/sort/row_order.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "core/kernels/sort/parallel_sort.h"
#include "core/kernels/sort/radix_sort.h"
#include "core/runtime/pool.h"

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
bool serial_row_order(std::span<const typename SourceRule::Source> keys, std::span<std::uint64_t> out,
                      bool descending) {
  using Items = RowItems<SourceRule, Index>;
  auto x = radix::try_allocate<typename Items::Item>(keys.size());
  auto y = radix::try_allocate<typename Items::Item>(keys.size());
  if (!x || !y) return false;
  return radix::LsdSort<11, Items>::run(keys, out, descending, x.get(), y.get());
}

// The same order on the pool. The rows are cut into chunks. A first pass
// turns each chunk's numbers into key and position items (NaN rows go
// straight to their final places after the numbers) and notes which key bits
// differ. Each radix pass then counts every chunk's digits, gives each chunk
// its stretch of every bucket (chunks in row order, so every pass is stable)
// and scatters the chunks in parallel. Only the low key bits that differ are
// sorted on, in as few digits of at most 11 bits as they need.
template <typename SourceRule>
class ParallelRowOrder {
 public:
  using Source = typename SourceRule::Source;
  struct Item {
    std::uint32_t key;
    std::uint32_t position;
  };

  // For fewer than 2^32 rows.
  static bool run(std::span<const Source> keys, std::span<std::uint64_t> out, bool descending) {
    ParallelRowOrder sort(keys, out, descending);
    if (!sort.allocate()) return false;
    sort.build();
    sort.sort();
    return true;
  }

 private:
  static constexpr int kMaxBits = 11;
  static constexpr std::size_t kBuckets = std::size_t{1} << kMaxBits;
  static constexpr std::size_t kMinChunk = 16'384;

  ParallelRowOrder(std::span<const Source> keys, std::span<std::uint64_t> out, bool descending)
      : keys_(keys),
        out_(out),
        n_(keys.size()),
        descending_(descending),
        chunks_(std::clamp<std::size_t>(n_ / kMinChunk, 1, 4 * pool::thread_count())) {}

  bool allocate() {
    x_ = radix::try_allocate<Item>(n_);
    y_ = radix::try_allocate<Item>(n_);
    offsets_ = radix::try_allocate<std::size_t>(chunks_ * kBuckets);
    return x_ && y_ && offsets_;
  }

  // Chunk c covers [begin(c, length), begin(c + 1, length)).
  std::size_t begin(std::size_t c, std::size_t length) const {
    return static_cast<std::size_t>(static_cast<unsigned __int128>(c) * length / chunks_);
  }

  template <typename F>
  void on_chunks(F&& body) const {
    pool::parallel_for(chunks_, 1, [&](std::size_t first, std::size_t last) {
      for (std::size_t c = first; c < last; ++c) body(c);
    });
  }

  void build() {
    std::vector<std::size_t> numbers(chunks_ + 1, 0);  // then: numbers before each chunk
    on_chunks([&](std::size_t c) {
      std::size_t count = 0;
      for (std::size_t i = begin(c, n_), end = begin(c + 1, n_); i < end; ++i) count += !SourceRule::is_nan(keys_[i]);
      numbers[c + 1] = count;
    });
    for (std::size_t c = 0; c < chunks_; ++c) numbers[c + 1] += numbers[c];
    m_ = numbers[chunks_];

    std::vector<std::uint32_t> all(chunks_, ~0u), any(chunks_, 0u);
    on_chunks([&](std::size_t c) {
      std::size_t number = numbers[c];
      std::size_t nan = m_ + begin(c, n_) - numbers[c];
      std::uint32_t a = ~0u, o = 0;
      for (std::size_t i = begin(c, n_), end = begin(c + 1, n_); i < end; ++i) {
        if (SourceRule::is_nan(keys_[i])) [[unlikely]] {
          out_[descending_ ? n_ - 1 - nan : nan] = i;
          ++nan;
          continue;
        }
        const std::uint32_t key = SourceRule::source_key(keys_[i]);
        x_[number++] = {key, static_cast<std::uint32_t>(i)};
        a &= key;
        o |= key;
      }
      all[c] = a;
      any[c] = o;
    });
    std::uint32_t a = ~0u, o = 0;
    for (std::size_t c = 0; c < chunks_; ++c) a &= all[c], o |= any[c];
    width_ = m_ == 0 ? 0 : std::bit_width(a ^ o);
  }

  void sort() {
    const int digits = (width_ + kMaxBits - 1) / kMaxBits;
    const int bits = digits == 0 ? 0 : (width_ + digits - 1) / digits;
    Item* from = x_.get();
    Item* to = y_.get();
    for (int d = 0; d < digits; ++d) {
      pass(from, to, d * bits, bits, d + 1 == digits);
      std::swap(from, to);
    }
    if (digits == 0) emit(from);  // every key equal: row order is the order
  }

  // One stable pass by the digit of `bits` bits at `shift`; the last writes
  // the positions.
  void pass(const Item* from, Item* to, int shift, int bits, bool last) {
    const std::uint32_t mask = (std::uint32_t{1} << bits) - 1;
    const std::size_t buckets = std::size_t{1} << bits;
    on_chunks([&](std::size_t c) {
      std::size_t* counts = offsets_.get() + c * kBuckets;
      std::fill_n(counts, buckets, std::size_t{0});
      for (std::size_t i = begin(c, m_), end = begin(c + 1, m_); i < end; ++i) ++counts[(from[i].key >> shift) & mask];
    });
    std::size_t running = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
      for (std::size_t c = 0; c < chunks_; ++c) {
        std::size_t& slot = offsets_[c * kBuckets + b];
        const std::size_t here = slot;
        slot = running;
        running += here;
      }
    }
    on_chunks([&](std::size_t c) {
      std::size_t* slots = offsets_.get() + c * kBuckets;
      for (std::size_t i = begin(c, m_), end = begin(c + 1, m_); i < end; ++i) {
        const Item item = from[i];
        const std::size_t slot = slots[(item.key >> shift) & mask]++;
        if (!last) {
          to[slot] = item;
        } else {
          out_[descending_ ? n_ - 1 - slot : slot] = item.position;
        }
      }
    });
  }

  void emit(const Item* items) {
    on_chunks([&](std::size_t c) {
      for (std::size_t i = begin(c, m_), end = begin(c + 1, m_); i < end; ++i) {
        out_[descending_ ? n_ - 1 - i : i] = items[i].position;
      }
    });
  }

  std::span<const Source> keys_;
  std::span<std::uint64_t> out_;
  std::size_t n_;
  bool descending_;
  std::size_t chunks_;
  std::size_t m_ = 0;  // rows whose key is a number
  int width_ = 0;
  radix::Scratch<Item> x_, y_;
  radix::Scratch<std::size_t> offsets_;  // per chunk, per bucket
};

template <typename SourceRule>
bool row_order(std::span<const typename SourceRule::Source> keys, std::span<std::uint64_t> out, bool descending) {
  const std::size_t n = keys.size();
  if (n < 2) {
    if (n == 1) out[0] = 0;
    return true;
  }
  if (n <= kSerialSortMax) return serial_row_order<SourceRule, std::uint32_t>(keys, out, descending);
  if (n < (std::size_t{1} << 32)) return ParallelRowOrder<SourceRule>::run(keys, out, descending);
  return serial_row_order<SourceRule, std::uint64_t>(keys, out, descending);
}

}  // namespace

bool row_order_f32(std::span<const float> keys, std::span<std::uint64_t> out, bool descending) {
  return row_order<radix::FloatSource>(keys, out, descending);
}

bool row_order_i32(std::span<const std::int32_t> keys, std::span<std::uint64_t> out, bool descending) {
  return row_order<Int32Source>(keys, out, descending);
}

}  // namespace tarnix
