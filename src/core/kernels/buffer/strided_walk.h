// The walk over a strided single-precision view: a data address, a shape and
// byte strides. Multi-indices are visited in row-major order (last axis
// fastest). A visit's byte offset is the wrapping signed 64-bit sum of
// strides[axis] * index[axis] over the axes that have both a size and a stride;
// the value read is the one at data + (offset / 4 truncated toward zero) * 4.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/kernels/buffer/unaligned.h"

namespace tarnix {

// The product of the shape's entries in wrapping signed 64-bit arithmetic.
inline std::int64_t shape_product(std::span<const std::int64_t> shape) {
  std::uint64_t product = 1;
  for (std::int64_t d : shape) product *= static_cast<std::uint64_t>(d);
  return static_cast<std::int64_t>(product);
}

// Whether the shape describes at least one element: it has entries, all >= 1.
inline bool shape_has_elements(std::span<const std::int64_t> shape) {
  return !shape.empty() && std::all_of(shape.begin(), shape.end(), [](std::int64_t d) { return d >= 1; });
}

inline float strided_value(std::uint64_t data, std::uint64_t offset) {
  const std::int64_t whole_values = static_cast<std::int64_t>(offset) / 4;
  return *f32_at(data + static_cast<std::uint64_t>(whole_values) * 4);
}

// Calls visit(value) once per element, in walk order. The shape must describe
// elements (shape_has_elements).
template <typename Visit>
void strided_walk_f32(std::uint64_t data, std::span<const std::int64_t> shape, std::span<const std::int64_t> strides,
                      Visit&& visit) {
  const std::size_t dims = shape.size();
  auto stride = [&](std::size_t axis) -> std::uint64_t {
    return axis < strides.size() ? static_cast<std::uint64_t>(strides[axis]) : 0;
  };
  std::vector<std::int64_t> index(dims, 0);
  const std::int64_t inner_length = shape[dims - 1];
  const std::uint64_t inner_stride = stride(dims - 1);
  std::uint64_t outer_offset = 0;  // the outer axes' part of the offset
  for (;;) {
    std::uint64_t offset = outer_offset;
    for (std::int64_t j = 0; j < inner_length; ++j, offset += inner_stride) visit(strided_value(data, offset));
    // Odometer over the outer axes; ends when the first axis wraps.
    std::size_t axis = dims - 1;
    for (;;) {
      if (axis == 0) return;
      --axis;
      outer_offset += stride(axis);
      if (++index[axis] < shape[axis]) break;
      outer_offset -= stride(axis) * static_cast<std::uint64_t>(shape[axis]);
      index[axis] = 0;
    }
  }
}

}  // namespace tarnix
