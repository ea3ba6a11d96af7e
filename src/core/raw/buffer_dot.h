// The dot product of two caller vectors.
#pragma once

#include <cstdint>

#include "core/base/result.h"

namespace tarnix::raw {

// Sum of a[i] * b[i] in index order from -0.0, in single precision; +0.0 for
// count 0. Serves both array_dot_product_f32 and array_matmul_f32.
Result<float> dot_product_f32(std::uint64_t a_ptr, std::uint64_t b_ptr, std::uint64_t count);

}  // namespace tarnix::raw
