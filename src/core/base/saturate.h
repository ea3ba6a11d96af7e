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

// The integer view of a single-precision element for bitwise operations: NaN
// gives 0, other values are truncated toward zero and clamped to the signed
// 32-bit range. Written as selects so that loops over it vectorise.
inline std::int32_t f32_to_i32_saturating(float x) {
  constexpr float kLow = -2147483648.0f;  // -2^31
  constexpr float kHigh = 2147483520.0f;  // the largest float below 2^31
  const float finite = x != x ? 0.0f : x;
  const float clamped = finite < kLow ? kLow : (finite > kHigh ? kHigh : finite);
  const auto truncated = static_cast<std::int32_t>(clamped);
  return finite >= 2147483648.0f ? std::numeric_limits<std::int32_t>::max() : truncated;
}

// Truncates toward zero, clamped to the signed range; NaN gives 0.
inline std::int32_t f64_to_i32_saturating(double x) {
  if (x != x) return 0;
  if (x >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (x <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(x);
}

inline std::int64_t f64_to_i64_saturating(double x) {
  if (x != x) return 0;
  if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();  // 2^63
  if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

// a * b, or 2^64 - 1 when the product does not fit.
inline std::uint64_t mul_u64_saturating(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product;
  return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

}  // namespace tarnix
