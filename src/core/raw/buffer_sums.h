// Sums and the mean of contiguous caller values.
#pragma once

#include <cstdint>

#include "core/base/result.h"

namespace tarnix::raw {

// The CPU backend's sum; 0.0 for count 0.
Result<float> array_sum_f32(std::uint64_t data_ptr, std::uint64_t count);

// That sum divided by count in single precision; ValueError for count 0.
Result<float> array_mean_f32(std::uint64_t data_ptr, std::uint64_t count);

// 32-bit sum that wraps on overflow; 0 for count 0.
Result<std::int32_t> array_sum_i32(std::uint64_t data_ptr, std::uint64_t count);

}  // namespace tarnix::raw
