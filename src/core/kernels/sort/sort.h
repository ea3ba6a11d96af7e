// Sorting a flat run of Float32 values: ascending is IEEE `<` with equal
// values (-0.0 and +0.0 included) in input order and every NaN after every
// number, in input order; descending is the exact reverse of ascending.
// Insertion sort for short runs, a stable merge sort up to 1,024 values, a
// stable LSD radix sort up to 100,000 and a parallel sample sort above.
#pragma once

#include <span>

namespace tarnix {

// The values in order, and the flat positions that put them in order (as
// Float32): `out` has the length of `values` and must not
// overlap it. False when scratch memory runs out.
[[nodiscard]] bool sort_f32(std::span<const float> values, std::span<float> out, bool descending);
[[nodiscard]] bool argsort_f32(std::span<const float> values, std::span<float> out, bool descending);

}  // namespace tarnix
