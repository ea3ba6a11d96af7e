/*
 * Builds new arrays from an existing one. reshape copies the bytes unchanged under a new shape
 * with an equal element count, and transpose rearranges a 2-D Float32 array into a zeroed [cols,
 * rows] array with transpose_f32. is_contiguous compares the stored strides with the row-major
 * ones.
 */
#include "core/ops/shape_changes.h"

#include <cstring>
#include <string>

#include "core/kernels/transpose.h"

namespace tarnix {

Result<CoreArray> reshape_method(const CoreArray& self, Shape new_shape) {
  const auto requested = checked_element_count(new_shape);
  // An empty count means the product of the new dimensions could not be formed, and that is
  // reported before any comparison with n.
  if (!requested) return shape_too_large(new_shape);
  const std::uint64_t n = self.element_count();
  if (*requested != n) {
    return value_error("Cannot reshape array of " + std::to_string(n) + " elements into shape " +
                       format_shape(new_shape) + " (" + std::to_string(*requested) + " elements)");
  }
  TARNIX_TRY(result, core_array_zeros(std::move(new_shape), self.dtype()));
  if (self.nbytes() != 0) std::memcpy(result.bytes(), self.bytes(), self.nbytes());
  return result;
}

Result<CoreArray> transpose_method(const CoreArray& self) {
  if (self.ndim() != 2) return value_error("transpose() requires 2D array, got " + std::to_string(self.ndim()) + "D");
  if (self.dtype() != DType::Float32) return type_error("transpose() currently only supports Float32");
  const std::uint64_t rows = self.shape()[0];
  const std::uint64_t cols = self.shape()[1];
  TARNIX_TRY(result, core_array_zeros({cols, rows}, DType::Float32));
  // With a zero dimension there is nothing to move, and the zeroed result stands as it is.
  if (rows != 0 && cols != 0) transpose_f32(self.f32().data(), result.f32().data(), rows, cols);
  return result;
}

bool is_contiguous_method(const CoreArray& self) {
  return self.strides() == row_major_strides(self.shape(), item_size(self.dtype()));
}

}  // namespace tarnix
