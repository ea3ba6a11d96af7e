// Float-to-integer conversions that saturate. A plain cast is undefined for NaN
// and for values outside the target's range, so every such conversion of user
// data goes through one of these.
#pragma once

#include <cstdint>
#include <limits>

namespace tarnix {

// Truncates toward zero; NaN and negative values give 0, values of 2^64 or
// more give 2^64 - 1.
inline std::uint64_t f32_to_u64_saturating(float x) {
  if (!(x > 0.0f)) return 0;  // NaN, zeros and negatives
  if (x >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

}  // namespace tarnix
