// Ordering the elements of a Float32 array: CoreArray.sort and CoreArray.argsort.
//
// Both treat the array as one flat run and return a new Float32 array of the
// same shape. Ascending order is IEEE `<` with values that compare equal
// (-0.0 and +0.0 included) in input order and every NaN after every number;
// descending is the exact reverse of the ascending result.
#pragma once

#include "core/array/core_array.h"
#include "core/base/result.h"

namespace tarnix {

// The values in order.
Result<CoreArray> sort_method(const CoreArray& self, bool descending);

// The flat positions that put the values in order, stored as Float32 (rounded
// to nearest, ties to even, above 2^24).
Result<CoreArray> argsort_method(const CoreArray& self, bool descending);

}  // namespace tarnix
