// Shape changes: every result owns a fresh buffer.
#pragma once

#include "core/array/core_array.h"
#include "core/base/result.h"

namespace tarnix {

// A copy of the receiver's bytes under a new shape with the same element count.
Result<CoreArray> reshape_method(const CoreArray& self, Shape new_shape);

// The [cols, rows] transpose of a 2-D Float32 array.
Result<CoreArray> transpose_method(const CoreArray& self);

// Whether the stored strides are the row-major strides of the shape.
bool is_contiguous_method(const CoreArray& self);

}  // namespace tarnix
