/*
 * Reads elements out of Float32 arrays: a row along the first axis, elements at flat positions
 * held in a Float32 index array, elements under a nonzero mask, one element by flat position, and
 * the whole buffer as a list. Every function first rejects any input that is not Float32. Each
 * array result is a new zero-filled array that the function then fills from the receiver's flat
 * row-major buffer.
 */
#include "core/array/indexing.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/base/saturate.h"

namespace tarnix {
namespace {

Error index_out_of_bounds(std::uint64_t index, std::uint64_t count) {
  return index_error("index " + std::to_string(index) + " out of bounds for array with " + std::to_string(count) +
                     " elements");
}

}  // namespace

// Negative indices count back from the end. With length 4, index -4 gives -(index + 1) = 3, which
// is in bounds, and row = 4 - 1 - 3 = 0. Index -5 gives 4, which is out of bounds. Writing -(index
// + 1) keeps the most negative int64 from overflowing.
Result<CoreArray> getitem_method(const CoreArray& self, std::int64_t index) {
  if (self.dtype() != DType::Float32) return type_error("getitem() only supports Float32");
  if (self.ndim() == 0) return index_error("cannot index a scalar array");
  const std::uint64_t length = self.shape()[0];
  // A valid array's first size is below 2^62 unless the array is empty, in
  // which case every index is out of bounds; compare without overflow.
  const bool in_bounds = index >= 0 ? static_cast<std::uint64_t>(index) < length
                                    : static_cast<std::uint64_t>(-(index + 1)) < length;
  if (!in_bounds) {
    return index_error("index " + std::to_string(index) + " out of bounds for axis 0 with size " +
                       std::to_string(length));
  }
  const std::uint64_t row = index >= 0 ? static_cast<std::uint64_t>(index)
                                       : length - 1 - static_cast<std::uint64_t>(-(index + 1));
  // A 1-D receiver yields shape [1] rather than a zero-dimensional array.
  Shape sub_shape = self.ndim() == 1 ? Shape{1} : Shape(self.shape().begin() + 1, self.shape().end());
  TARNIX_TRY(result, core_array_zeros(std::move(sub_shape), DType::Float32));
  const std::uint64_t row_size = result.element_count();
  // Rows are contiguous in row-major order. For shape [3, 4] and index 2, floats 8 to 11 are
  // copied. A zero-size row, as in shape [3, 0], copies nothing.
  if (row_size != 0) std::memcpy(result.bytes(), self.f32().data() + row * row_size, row_size * sizeof(float));
  return result;
}

Result<CoreArray> take_method(const CoreArray& self, const CoreArray& indices) {
  if (self.dtype() != DType::Float32 || indices.dtype() != DType::Float32) {
    return type_error("take() currently only supports Float32");
  }
  const std::span<const float> source = self.f32();
  const std::uint64_t n = source.size();
  TARNIX_TRY(result, core_array_zeros(indices.shape(), DType::Float32));
  std::span<float> out = result.f32();
  const std::span<const float> positions = indices.f32();
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // Positions index the flat buffer, whatever the receiver's shape, and the result takes the
    // indices' shape. The first position out of range ends the call with IndexError, and the
    // partial result is discarded.
    const std::uint64_t p = f32_to_u64_saturating(positions[i]);
    if (p >= n) return index_out_of_bounds(p, n);
    out[i] = source[p];
  }
  return result;
}

Result<CoreArray> boolean_index_method(const CoreArray& self, const CoreArray& mask) {
  if (self.dtype() != DType::Float32 || mask.dtype() != DType::Float32) {
    return type_error("boolean_index() currently only supports Float32");
  }
  const std::span<const float> values = self.f32();
  const std::span<const float> flags = mask.f32();
  if (values.size() != flags.size()) {
    return value_error("boolean_index: array length " + std::to_string(values.size()) + " != mask length " +
                       std::to_string(flags.size()));
  }
  // NaN compares unequal to 0 and is selected; -0.0 equals 0 and is not.
  const auto selected = [](float flag) { return flag != 0.0f; };
  // A first pass counts the selected flags so that the result is allocated at its exact length.
  // For example, the mask [1, 0, NaN] selects positions 0 and 2, giving length 2. Only the flat
  // lengths of array and mask must match, not their shapes.
  const auto count = static_cast<std::uint64_t>(std::ranges::count_if(flags, selected));
  TARNIX_TRY(result, core_array_zeros({count}, DType::Float32));
  float* out = result.f32().data();
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (selected(flags[k])) *out++ = values[k];
  }
  return result;
}

// The index is a flat position and unsigned, so there is no counting back from the end.
Result<float> get_scalar_method(const CoreArray& self, std::uint64_t index) {
  if (self.dtype() != DType::Float32) return type_error("get_scalar() only supports Float32");
  const std::span<const float> values = self.f32();
  if (index >= values.size()) return index_out_of_bounds(index, values.size());
  return values[index];
}

Result<std::vector<float>> to_list_method(const CoreArray& self) {
  if (self.dtype() != DType::Float32) return type_error("to_list() currently only supports Float32");
  const std::span<const float> values = self.f32();
  // All elements are copied in flat row-major order, so a [2, 3] array gives a list of six floats.
  return std::vector<float>(values.begin(), values.end());
}

}  // namespace tarnix
