// The repr text of an array.
#pragma once

#include <string>

#include "core/array/core_array.h"

namespace tarnix {

// "CoreArray(shape=[2, 3], dtype=Float32, data=[...])": the values of a Float32
// array of at most 8 elements, "[n elements]" otherwise.
std::string core_array_repr(const CoreArray& array);

}  // namespace tarnix
