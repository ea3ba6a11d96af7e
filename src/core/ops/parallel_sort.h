// The parallel sort of large Float32 runs: a stable sample sort on the pool.
//
// A sample of the values picks splitters; one pass on the pool sends every
// value to its bucket (a range between two splitters, or the values equal to a
// splitter, or the NaNs), each chunk of the input writing its own share of each
// bucket so that equal values keep their input order; then the buckets are
// sorted independently, in cache, by a stable radix sort. The result is the
// same sequence the serial stable sort gives.
#pragma once

#include <span>

namespace tarnix {

// Orders `values` into `out` (same length, no overlap): ascending by `<`, equal
// values in input order, NaNs last in input order; the exact reverse when
// descending. False when scratch memory runs out.
[[nodiscard]] bool parallel_sort_f32(std::span<const float> values, std::span<float> out, bool descending);

}  // namespace tarnix
