/*
 * Formats shapes for error messages and computes element counts, byte-size limits and row-major
 * strides, checking each product for 64-bit overflow.
 */
#include "core/array/shape.h"

namespace tarnix {

std::string format_shape(const Shape& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i) text += ", ";
    text += std::to_string(shape[i]);
  }
  text += ']';
  return text;
}

std::optional<std::uint64_t> checked_element_count(const Shape& shape) {
  // A zero anywhere makes the count 0 even if other sizes would overflow.
  std::uint64_t count = 1;
  bool overflow = false;
  for (std::uint64_t d : shape) {
    if (d == 0) return 0;
    // Overflow is only noted, not returned at once, so a later zero still wins: for [2^63, 4, 0]
    // the second size overflows but the third returns 0.
    if (__builtin_mul_overflow(count, d, &count)) overflow = true;
  }
  if (overflow) return std::nullopt;
  return count;
}

Error shape_too_large(const Shape& shape) {
  return value_error("Shape " + format_shape(shape) + " is too large");
}

Error array_allocation_failed(std::uint64_t nbytes, const Shape& shape) {
  return allocation_failed(nbytes, "an array of shape " + format_shape(shape));
}

Result<std::uint64_t> element_count_for(const Shape& shape, std::size_t item_size) {
  auto count = checked_element_count(shape);
  std::uint64_t bytes = 0;
  // Refuses three cases: the count overflows, count times item_size overflows, or the byte total
  // exceeds kMaxByteLength.
  if (!count || __builtin_mul_overflow(*count, std::uint64_t{item_size}, &bytes) || bytes > kMaxByteLength) {
    return shape_too_large(shape);
  }
  return *count;
}

std::vector<std::uint64_t> row_major_strides(const Shape& shape, std::size_t item_size) {
  std::vector<std::uint64_t> strides(shape.size());
  std::uint64_t stride = item_size;
  // Walks from the innermost axis outward, so shape [2, 3] with item size 4 gives strides [12, 4].
  for (std::size_t i = shape.size(); i-- > 0;) {
    strides[i] = stride;
    stride *= shape[i];
  }
  return strides;
}

}  // namespace tarnix
