// Whole-array reductions and running totals. Each treats the array as one flat
// run of Float32 values and works in single precision in index order, one
// accumulator, on the calling thread: the results are those of the plain loop.
#pragma once

#include <cstdint>

#include "core/array/core_array.h"
#include "core/base/result.h"

namespace tarnix {

Result<float> sum_method(const CoreArray& self);       // from -0.0
Result<float> mean_method(const CoreArray& self);      // sum / n
Result<float> prod_method(const CoreArray& self);      // from 1.0
Result<float> var_method(const CoreArray& self);       // population variance, two passes
Result<float> std_dev_method(const CoreArray& self);   // sqrt of var
Result<CoreArray> cumsum_method(const CoreArray& self);   // inclusive, from +0.0
Result<CoreArray> cumprod_method(const CoreArray& self);  // inclusive, from 1.0
Result<float> nansum_method(const CoreArray& self);    // NaN inputs skipped
Result<float> nanmean_method(const CoreArray& self);   // NaN when every input is NaN
Result<float> nanmax_method(const CoreArray& self);    // -inf when every input is NaN
Result<float> nanmin_method(const CoreArray& self);    // +inf when every input is NaN
Result<std::uint64_t> argmin_method(const CoreArray& self);
Result<std::uint64_t> argmax_method(const CoreArray& self);

}  // namespace tarnix
