#include "core/kernels/sort/parallel_sort.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "core/kernels/sort/radix_sort.h"
#include "core/runtime/pool.h"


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
constexpr std::size_t kMaxChunk = std::size_t{1} << 31;  // the tallies count in 32 bits

struct BucketMap {
  std::uint32_t low = 0;
  int shift = 32 - kIndexBits;
  std::array<std::uint8_t, kIndexes> table{};

  // Writes the bucket of each value to `ids` and adds the values' counts per
  // bucket to `counts`.
  void classify(const float* values, std::size_t length, std::uint8_t* ids, std::size_t* counts) const {
    // Locals the byte stores cannot alias; four tallies so that runs of one
    // bucket do not wait on one counter.
    const std::uint32_t from = low;
    const int by = shift;
    const std::uint8_t* const lookup = table.data();
    std::uint32_t tally[4][kBuckets] = {};
    for (std::size_t i = 0; i < length; ++i) {
      const std::uint32_t bits = std::bit_cast<std::uint32_t>(values[i]);
      const std::uint32_t key = float_key(bits);
      const std::uint32_t index = std::min<std::uint32_t>((key > from ? key - from : 0) >> by, kIndexes - 1);
      const std::uint8_t id = is_nan_bits(bits) ? kNanBucket : lookup[index];
      ids[i] = id;
      ++tally[i % 4][id];
    }
    for (std::size_t b = 0; b < kBuckets; ++b) counts[b] += tally[0][b] + tally[1][b] + tally[2][b] + tally[3][b];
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

// Writes each value of `from` to its slot by the digit at `shift`, the slots
// counted from the end of `to` when reversed.
template <typename Counter, bool kReversed>
void scatter(const float* from, float* to, std::size_t length, int shift, std::uint32_t mask, Counter* offsets) {
  for (std::size_t i = 0; i < length; ++i) {
    const float v = from[i];
    const Counter slot = offsets[(float_key(std::bit_cast<std::uint32_t>(v)) >> shift) & mask]++;
    if constexpr (kReversed) {
      to[length - 1 - slot] = v;
    } else {
      to[slot] = v;
    }
  }
}

// Stable radix sort, in kPasses digits of `bits` bits, of the numbers in
// `region`, which end up there in order (reversed when descending). `spare`
// holds as many values and is overwritten.
template <int kPasses, typename Counter>
void radix_sort_region(float* region, float* spare, std::size_t length, int bits, bool descending) {
  const std::uint32_t mask = (1u << bits) - 1;
  const std::size_t digit_values = std::size_t{1} << bits;
  Counter counts[kPasses][std::size_t{1} << 11];
  for (int p = 0; p < kPasses; ++p) std::fill_n(counts[p], digit_values, Counter{0});
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint32_t key = float_key(std::bit_cast<std::uint32_t>(region[i]));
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

  // Each pass moves the values to the other buffer and the last one must
  // land in `region`: an odd number of passes starts from a copy in `spare`.
  float* from = region;
  float* to = spare;
  if constexpr (kPasses % 2 == 1) {
    std::copy_n(region, length, spare);
    std::swap(from, to);
  }
  for (int p = 0; p + 1 < kPasses; ++p) {
    scatter<Counter, false>(from, to, length, p * bits, mask, counts[p]);
    std::swap(from, to);
  }
  const int shift = (kPasses - 1) * bits;
  if (descending) {
    scatter<Counter, true>(from, to, length, shift, mask, counts[kPasses - 1]);
  } else {
    scatter<Counter, false>(from, to, length, shift, mask, counts[kPasses - 1]);
  }
}

// Sorts on only the low key bits that differ within the region, in one to
// three digits of at most 11 bits.
template <typename Counter>
void sort_region(float* region, float* spare, std::size_t length, bool descending) {
  std::uint32_t all = ~0u, any = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint32_t key = float_key(std::bit_cast<std::uint32_t>(region[i]));
    all &= key;
    any |= key;
  }
  const int width = std::bit_width(all ^ any);
  switch ((width + 10) / 11) {
    case 0:  // every key equal: input order is the order
      if (descending) std::reverse(region, region + length);
      return;
    case 1: return radix_sort_region<1, Counter>(region, spare, length, width, descending);
    case 2: return radix_sort_region<2, Counter>(region, spare, length, (width + 1) / 2, descending);
    default: return radix_sort_region<3, Counter>(region, spare, length, (width + 2) / 3, descending);
  }
}

void sort_region(float* region, float* spare, std::size_t length, bool descending) {
  if (length < (std::size_t{1} << 32)) return sort_region<std::uint32_t>(region, spare, length, descending);
  sort_region<std::size_t>(region, spare, length, descending);
}

template <typename F>
void on_pool(std::size_t pieces, F&& body) {
  pool::parallel_for(pieces, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) body(i);
  });
}

// The spare buffers of the bucket sorts: one per pool thread, as long as the
// longest bucket, when that costs less than half the input; else one as long
// as the input, each bucket using the stretch at its own place.
class SpareSpace {
 public:
  bool allocate(std::size_t n, std::size_t longest) {
    slots_ = pool::thread_count();
    if (longest <= n / 2 / slots_) {
      stride_ = longest;
      block_ = radix::try_allocate<float>(slots_ * longest);
    } else {
      per_thread_ = false;
      block_ = radix::try_allocate<float>(n);
    }
    return block_ != nullptr;
  }

  float* for_bucket(std::size_t place) const {
    if (!per_thread_) return block_.get() + place;
    return block_.get() + pool::current_slot() * stride_;
  }

 private:
  radix::Scratch<float> block_;
  std::size_t slots_ = 1;
  std::size_t stride_ = 0;
  bool per_thread_ = true;
};

}  // namespace

bool parallel_sort_f32(std::span<const float> values, std::span<float> out, bool descending) {
  const std::size_t n = values.size();
  if (n == 0) return true;
  const BucketMap map = map_buckets(values);
  const std::size_t chunks =
      std::max(std::clamp<std::size_t>(n / kMinChunk, 1, 4 * pool::thread_count()), n / kMaxChunk + 1);
  auto chunk_begin = [&](std::size_t c) {
    return static_cast<std::size_t>(static_cast<unsigned __int128>(c) * n / chunks);
  };
  auto offsets = radix::try_allocate<std::array<std::size_t, kBuckets>>(chunks);
  auto ids = radix::try_allocate<std::uint8_t>(n);
  if (!offsets || !ids) return false;

  // Each chunk notes the bucket of each of its values and counts its share of
  // every bucket.
  on_pool(chunks, [&](std::size_t c) {
    offsets[c].fill(0);
    const std::size_t begin = chunk_begin(c);
    map.classify(values.data() + begin, chunk_begin(c + 1) - begin, ids.get() + begin, offsets[c].data());
  });

  // Every bucket gets the stretch of the output its values finally fill
  // (from the other end when descending), and within it each chunk its part,
  // the chunks in order.
  std::array<std::size_t, kBuckets> place{};
  std::array<std::size_t, kBuckets> length{};
  std::size_t below = 0;
  for (std::size_t b = 0; b < kBuckets; ++b) {
    for (std::size_t c = 0; c < chunks; ++c) length[b] += offsets[c][b];
    place[b] = descending ? n - below - length[b] : below;
    below += length[b];
    std::size_t next = place[b];
    for (std::size_t c = 0; c < chunks; ++c) {
      const std::size_t here = offsets[c][b];
      offsets[c][b] = next;
      next += here;
    }
  }

  // Every value goes to its bucket's stretch, in input order.
  on_pool(chunks, [&](std::size_t c) {
    std::size_t slots[kBuckets];
    std::copy_n(offsets[c].data(), kBuckets, slots);
    const float* const from = values.data();
    const std::uint8_t* const id = ids.get();
    float* const to = out.data();
    for (std::size_t i = chunk_begin(c), end = chunk_begin(c + 1); i < end; ++i) to[slots[id[i]]++] = from[i];
  });

  // Each bucket is sorted in its stretch; the NaNs only need reversing.
  const std::size_t longest = *std::max_element(length.begin(), length.begin() + kNanBucket);
  SpareSpace spare;
  if (!spare.allocate(n, longest)) return false;
  on_pool(kBuckets, [&](std::size_t b) {
    float* region = out.data() + place[b];
    if (b == kNanBucket) {
      if (descending) std::reverse(region, region + length[b]);
    } else if (length[b] > 1) {
      sort_region(region, spare.for_bucket(place[b]), length[b], descending);
    }
  });
  return true;
}

}  // namespace tarnix
