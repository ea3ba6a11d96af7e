#include "core/ops/parallel_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/ops/radix_sort.h"
#include "core/scheduler/pool.h"

namespace tarnix {
namespace {

using radix::float_key;
using radix::is_nan_bits;

// Buckets are ranges of keys. A key's bucket is looked up in a table indexed
// by the key's offset from the sample's smallest key, scaled so that the
// sample's range spans the table; the table was filled so that each bucket
// holds about as many sample values as the next. The map is monotone, so the
// buckets in id order hold the keys in order. NaNs take the last id.
constexpr int kIndexBits = 14;
constexpr std::size_t kIndexes = std::size_t{1} << kIndexBits;
constexpr std::size_t kBuckets = 256;
constexpr std::uint8_t kNanBucket = kBuckets - 1;
constexpr std::size_t kSampleSize = 4096;
constexpr std::size_t kMinChunk = 16'384;

struct BucketMap {
  std::uint32_t low = 0;
  int shift = 32 - kIndexBits;
  std::array<std::uint8_t, kIndexes> table{};

  std::uint8_t bucket_of(std::uint32_t bits) const {
    if (is_nan_bits(bits)) return kNanBucket;
    const std::uint32_t key = float_key(bits);
    const std::uint32_t index = (key > low ? key - low : 0) >> shift;
    return table[std::min<std::uint32_t>(index, kIndexes - 1)];
  }
};

// A sample drawn at fixed pseudo-random positions (the same for every call,
// so a given input always takes the same path).
std::vector<std::uint32_t> sample_keys(std::span<const float> values) {
  std::vector<std::uint32_t> sample;
  sample.reserve(kSampleSize);
  std::uint64_t state = 0;
  for (std::size_t i = 0; i < kSampleSize; ++i) {
    state += 0x9E3779B97F4A7C15u;  // splitmix64
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z ^= z >> 31;
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(values[z % values.size()]);
    if (!is_nan_bits(bits)) sample.push_back(float_key(bits));
  }
  return sample;
}

BucketMap map_buckets(std::span<const float> values) {
  BucketMap map;
  const std::vector<std::uint32_t> sample = sample_keys(values);
  if (sample.empty()) return map;  // all in bucket 0
  const auto [low, high] = std::minmax_element(sample.begin(), sample.end());
  map.low = *low;
  map.shift = std::max(0, static_cast<int>(std::bit_width(*high - *low)) - kIndexBits);

  std::vector<std::uint32_t> hits(kIndexes, 0);
  for (std::uint32_t key : sample) ++hits[(key - map.low) >> map.shift];
  constexpr std::size_t kNumberBuckets = kBuckets - 1;
  std::size_t bucket = 0;
  std::size_t seen = 0;
  for (std::size_t i = 0; i < kIndexes; ++i) {
    map.table[i] = static_cast<std::uint8_t>(bucket);
    seen += hits[i];
    while (bucket + 1 < kNumberBuckets && seen * kNumberBuckets >= (bucket + 1) * sample.size()) ++bucket;
  }
  return map;
}

// Writes each value of `from` to its slot by the digit at `shift`: into `to`,
// or, on the last pass, into `out` reversed when descending.
template <typename Counter, bool kLast, bool kDescending>
void scatter(const float* from, float* to, std::size_t length, int shift, std::uint32_t mask, Counter* offsets) {
  for (std::size_t i = 0; i < length; ++i) {
    const float v = from[i];
    const Counter slot = offsets[(float_key(std::bit_cast<std::uint32_t>(v)) >> shift) & mask]++;
    if constexpr (kLast && kDescending) {
      to[length - 1 - slot] = v;
    } else {
      to[slot] = v;
    }
  }
}

// Stable radix sort of one bucket of numbers in kPasses digits of `bits`
// bits. `items` holds them and may be overwritten; `out` receives the sorted
// values (reversed when descending) and is the second buffer meanwhile.
template <int kPasses, typename Counter>
void radix_sort_bucket(float* items, float* out, std::size_t length, int bits, bool descending) {
  const std::uint32_t mask = (1u << bits) - 1;
  const std::size_t digit_values = std::size_t{1} << bits;
  Counter counts[kPasses][std::size_t{1} << 11];
  for (int p = 0; p < kPasses; ++p) std::fill_n(counts[p], digit_values, Counter{0});
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint32_t key = float_key(std::bit_cast<std::uint32_t>(items[i]));
    for (int p = 0; p < kPasses; ++p) ++counts[p][(key >> (p * bits)) & mask];
  }
  for (int p = 0; p < kPasses; ++p) {
    Counter running = 0;
    for (std::size_t b = 0; b < digit_values; ++b) {
      const Counter here = counts[p][b];
      counts[p][b] = running;
      running += here;
    }
  }

  // The last pass must read `items`, since it writes `out`: with an odd
  // number of passes before it, one plain copy goes first.
  float* from = items;
  float* spare = out;
  if constexpr (kPasses % 2 == 0) {
    std::copy_n(items, length, out);
    std::swap(from, spare);
  }
  for (int p = 0; p + 1 < kPasses; ++p) {
    scatter<Counter, false, false>(from, spare, length, p * bits, mask, counts[p]);
    std::swap(from, spare);
  }
  const int shift = (kPasses - 1) * bits;
  if (descending) {
    scatter<Counter, true, true>(from, out, length, shift, mask, counts[kPasses - 1]);
  } else {
    scatter<Counter, true, false>(from, out, length, shift, mask, counts[kPasses - 1]);
  }
}

// Sorts on only the low key bits that differ within the bucket, in one to
// three digits of at most 11 bits.
template <typename Counter>
void sort_bucket(float* items, float* out, std::size_t length, bool descending) {
  std::uint32_t all = ~0u, any = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint32_t key = float_key(std::bit_cast<std::uint32_t>(items[i]));
    all &= key;
    any |= key;
  }
  const int width = std::bit_width(all ^ any);
  switch ((width + 10) / 11) {
    case 0:  // every key equal: input order is the order
      if (descending) {
        std::reverse_copy(items, items + length, out);
      } else {
        std::copy_n(items, length, out);
      }
      return;
    case 1: return radix_sort_bucket<1, Counter>(items, out, length, width, descending);
    case 2: return radix_sort_bucket<2, Counter>(items, out, length, (width + 1) / 2, descending);
    default: return radix_sort_bucket<3, Counter>(items, out, length, (width + 2) / 3, descending);
  }
}

void sort_bucket(float* items, float* out, std::size_t length, bool descending) {
  if (length < (std::size_t{1} << 32)) return sort_bucket<std::uint32_t>(items, out, length, descending);
  sort_bucket<std::size_t>(items, out, length, descending);
}

template <typename F>
void on_pool(std::size_t pieces, F&& body) {
  pool::parallel_for(pieces, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) body(i);
  });
}

}  // namespace

bool parallel_sort_f32(std::span<const float> values, std::span<float> out, bool descending) {
  const std::size_t n = values.size();
  if (n == 0) return true;
  const BucketMap map = map_buckets(values);
  const std::size_t chunks = std::clamp<std::size_t>(n / kMinChunk, 1, 4 * pool::thread_count());
  auto chunk_begin = [&](std::size_t c) {
    return static_cast<std::size_t>(static_cast<unsigned __int128>(c) * n / chunks);
  };

  auto ids = radix::try_allocate<std::uint8_t>(n);
  auto numbers = radix::try_allocate<float>(n);
  auto offsets = radix::try_allocate<std::array<std::size_t, kBuckets>>(chunks);
  if (!ids || !numbers || !offsets) return false;

  // Each chunk classifies its values and counts its share of every bucket.
  on_pool(chunks, [&](std::size_t c) {
    auto& counts = offsets[c];
    counts.fill(0);
    for (std::size_t i = chunk_begin(c), end = chunk_begin(c + 1); i < end; ++i) {
      const std::uint8_t id = map.bucket_of(std::bit_cast<std::uint32_t>(values[i]));
      ids[i] = id;
      ++counts[id];
    }
  });

  // Buckets in order, and within each bucket the chunks in order.
  std::array<std::size_t, kBuckets + 1> bucket_start{};
  std::size_t running = 0;
  for (std::size_t b = 0; b < kBuckets; ++b) {
    bucket_start[b] = running;
    for (std::size_t c = 0; c < chunks; ++c) {
      const std::size_t here = offsets[c][b];
      offsets[c][b] = running;
      running += here;
    }
  }
  bucket_start[kBuckets] = n;

  // NaNs go straight to their final places; the numbers to their buckets.
  on_pool(chunks, [&](std::size_t c) {
    auto& slots = offsets[c];
    for (std::size_t i = chunk_begin(c), end = chunk_begin(c + 1); i < end; ++i) {
      const std::uint8_t id = ids[i];
      const std::size_t slot = slots[id]++;
      if (id == kNanBucket) [[unlikely]] {
        out[descending ? n - 1 - slot : slot] = values[i];
      } else {
        numbers[slot] = values[i];
      }
    }
  });

  // The buckets are sorted independently.
  on_pool(kNanBucket, [&](std::size_t b) {
    const std::size_t begin = bucket_start[b];
    const std::size_t length = bucket_start[b + 1] - begin;
    if (length == 0) return;
    float* items = numbers.get() + begin;
    float* target = out.data() + (descending ? n - begin - length : begin);
    if (length == 1) {
      if (descending) {
        std::reverse_copy(items, items + length, target);
      } else {
        std::copy_n(items, length, target);
      }
      return;
    }
    sort_bucket(items, target, length, descending);
  });
  return true;
}

}  // namespace tarnix
