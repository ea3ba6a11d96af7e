// Reductions over a strided single-precision view of caller memory: a data
// address, a shape and byte strides (see kernels/buffer/strided_walk.h). A
// shape with an entry of 0 or below describes no elements: nothing is read,
// the sum and the mean are 0.0, max and min refuse it as empty.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/result.h"

namespace tarnix::raw {

using Extents = std::vector<std::int64_t>;

// +0.0 plus each value in walk order.
Result<float> array_sum_f32_strided(std::uint64_t data_ptr, const Extents& shape, const Extents& strides);

// The sum divided by the element count; 0.0 when the shape's product is 0.
Result<float> array_mean_f32_strided(std::uint64_t data_ptr, const Extents& shape, const Extents& strides);

// The first value, replaced by each later one that is greater (smaller): a NaN
// first value stays, a later NaN is never taken.
Result<float> array_max_f32_strided(std::uint64_t data_ptr, const Extents& shape, const Extents& strides);
Result<float> array_min_f32_strided(std::uint64_t data_ptr, const Extents& shape, const Extents& strides);

}  // namespace tarnix::raw
