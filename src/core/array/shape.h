// Shapes: dimension sizes, outermost first. Every product of sizes is checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"

namespace tarnix {

using Shape = std::vector<std::uint64_t>;

// The largest byte length an array may have.
inline constexpr std::uint64_t kMaxByteLength = (std::uint64_t{1} << 63) - 64;

// "[2, 3]", "[]" for a 0-d shape.
std::string format_shape(const Shape& shape);

// The element count (1 for the empty shape), or nothing when it overflows 64 bits.
std::optional<std::uint64_t> checked_element_count(const Shape& shape);

// The element count of a shape that must fit item_size-byte elements within
// kMaxByteLength; otherwise ValueError "Shape [..] is too large".
Result<std::uint64_t> element_count_for(const Shape& shape, std::size_t item_size);

// The error every shape refusal raises.
Error shape_too_large(const Shape& shape);

// The error every failed allocation of an array buffer raises: MemoryError
// "Could not allocate {nbytes} bytes for an array of shape [..]".
Error array_allocation_failed(std::uint64_t nbytes, const Shape& shape);

// Row-major byte strides of a shape for the given item size.
std::vector<std::uint64_t> row_major_strides(const Shape& shape, std::size_t item_size);

}  // namespace tarnix
