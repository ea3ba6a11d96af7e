// The dot product in strict index order.
#pragma once

#include <cstddef>

#include "core/kernels/buffer/unaligned.h"

namespace tarnix {

// acc = -0.0; acc = acc + a[i] * b[i] for i ascending, every product and sum
// rounded to single precision (no fused multiply-add, no reordering).
inline float dot_f32_in_order(const unaligned_f32* a, const unaligned_f32* b, std::size_t n) {
  float acc = -0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const float product = a[i] * b[i];
    acc = acc + product;
  }
  return acc;
}

}  // namespace tarnix
