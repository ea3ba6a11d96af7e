// Element selection. Every array is one flat row-major run,
// so positions here are flat offsets; every result owns a fresh buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "core/array/core_array.h"
#include "core/base/result.h"

namespace tarnix {

// Row `index` of the first axis (negative counts from the end): a shape-[1]
// array for 1-D input, an array of shape[1:] otherwise.
Result<CoreArray> getitem_method(const CoreArray& self, std::int64_t index);

// The receiver's elements at the flat positions held in `indices` (Float32,
// truncated and saturated), shaped like `indices`.
Result<CoreArray> take_method(const CoreArray& self, const CoreArray& indices);

// The elements whose mask entry is non-zero or NaN, as a 1-D array.
Result<CoreArray> boolean_index_method(const CoreArray& self, const CoreArray& mask);

// The element at a flat position.
Result<float> get_scalar_method(const CoreArray& self, std::uint64_t index);

// Every element in flat order.
Result<std::vector<float>> to_list_method(const CoreArray& self);

}  // namespace tarnix
