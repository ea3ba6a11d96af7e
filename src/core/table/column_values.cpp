/*
 * Converts the elements of a Float32 or Int32 array into a caller's float buffer, either a
 * contiguous range or a list of positions. Each function checks the dtype once and then runs one
 * tight loop; keeping indices in bounds is left to the caller.
 */
#include "core/table/column_values.h"

#include <cstring>

namespace tarnix::table {

void copy_as_f32(const CoreArray& data, std::uint64_t begin, std::uint64_t end, float* out) {
  if (end <= begin) return;
  if (data.dtype() == DType::Float32) {
    std::memcpy(out, data.values<float>().data() + begin, (end - begin) * sizeof(float));
    return;
  }
  // Any dtype other than Float32 is read as Int32, so callers check is_f32_or_i32 first.
  const std::int32_t* in = data.values<std::int32_t>().data();
  for (std::uint64_t i = begin; i < end; ++i) *out++ = static_cast<float>(in[i]);
}

void gather_as_f32(const CoreArray& data, std::span<const std::uint64_t> positions, float* out) {
  if (data.dtype() == DType::Float32) {
    const float* in = data.values<float>().data();
    for (std::uint64_t p : positions) *out++ = in[p];
    return;
  }
  const std::int32_t* in = data.values<std::int32_t>().data();
  for (std::uint64_t p : positions) *out++ = static_cast<float>(in[p]);
}

}  // namespace tarnix::table
