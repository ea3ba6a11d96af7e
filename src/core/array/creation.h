// Arrays made from nothing but a shape or a few numbers: zeros, ones, full,
// arange, linspace, concatenate and the *_like copies of a receiver's shape.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/array/core_array.h"
#include "core/base/result.h"

namespace tarnix {

// Zero-filled array of the dtype (Float32 when absent).
Result<CoreArray> zeros(Shape shape, OptionalDType dtype);
// Float32 array of 1.0.
Result<CoreArray> ones(Shape shape);
// Float32 array holding `value` everywhere.
Result<CoreArray> full(Shape shape, float value);

// 1-D Float32 array of the running single-precision sum start, start + step, ...
// while it stays below stop (above it for a negative or NaN step). The step is
// 1.0 when absent. ValueError for a zero step and for a step too small to move
// the running value before it reaches stop.
Result<CoreArray> arange(float start, float stop, std::optional<float> step);

// `num` values i * ((stop - start) / (num - 1)) + start in single precision.
Result<CoreArray> linspace(float start, float stop, std::uint64_t num);

// Joins Float32 arrays along their first axis. A 1-D first array flattens every
// array into the result; otherwise every array must share the first one's
// number of dimensions and trailing sizes.
Result<CoreArray> concatenate(const std::vector<const CoreArray*>& arrays);

// Zeros with the receiver's shape and dtype.
Result<CoreArray> zeros_like_method(const CoreArray& self);
// Float32 ones / `value` with the receiver's shape, whatever its dtype.
Result<CoreArray> ones_like_method(const CoreArray& self);
Result<CoreArray> full_like_method(const CoreArray& self, float value);

}  // namespace tarnix
