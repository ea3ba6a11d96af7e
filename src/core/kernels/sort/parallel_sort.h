// The parallel sort of large Float32 runs: a stable sample sort on the pool.
//
// A sample of the values cuts the key range into buckets of about equal size.
// One pass on the pool counts each chunk's share of every bucket; a second
// writes every value straight into the stretch of the output its bucket
// finally fills, each chunk into its own part, so that equal values keep their
// input order. Then each bucket is sorted in place, in cache, by a stable radix
// sort on the key bits that differ within it. The result is the sequence the
// serial stable sort gives.
#pragma once

#include <cstddef>
#include <span>

namespace tarnix {

// Sorts and row orders of more values than this run on the pool.
inline constexpr std::size_t kSerialSortMax = 100'000;

// Orders `values` into `out` (same length, no overlap): ascending by `<`, equal
// values in input order, NaNs last in input order; the exact reverse when
// descending. False when scratch memory runs out.
[[nodiscard]] bool parallel_sort_f32(std::span<const float> values, std::span<float> out, bool descending);

}  // namespace tarnix
