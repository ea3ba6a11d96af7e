// Element-wise arithmetic on caller buffers: out[i] = a[i] op b[i] in IEEE
// single precision. Addresses need no alignment and the buffers may overlap:
// the result is always that of reading and writing one element after another.
#pragma once

#include <cstdint>

namespace tarnix {

enum class ArithmeticOp : std::uint8_t { Add, Sub, Mul, Div };

void arithmetic_f32(ArithmeticOp op, const float* a, const float* b, float* out, std::uint64_t n);

}  // namespace tarnix
