/*
 * Builds an array's repr from its shape, its dtype name, and either its values or its element
 * count.
 */
#include "core/array/core_array_text.h"

#include "core/base/text/float_text.h"

namespace tarnix {

std::string core_array_repr(const CoreArray& array) {
  std::string text = "CoreArray(shape=";
  text += format_shape(array.shape());
  text += ", dtype=";
  text.append(dtype_name(array.dtype()));
  text += ", data=";
  const std::uint64_t count = array.element_count();
  // Values are printed only for Float32 arrays of at most 8 elements. For example, a [3, 3]
  // Float32 array shows "[9 elements]", and any Int32 array shows its count.
  if (count > 8 || array.dtype() != DType::Float32) {
    text += '[';
    text += std::to_string(count);
    text += " elements]";
  } else {
    text += '[';
    // For Float32 this span's length equals count, because it spans nbytes / 4 floats.
    const auto values = array.f32();
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i) text += ", ";
      text += format_f32(values[i]);
    }
    text += ']';
  }
  text += ')';
  return text;
}

}  // namespace tarnix
