/*
 * Computes the sum, mean, max and min of a strided float view, visiting elements in
 * strided_walk_f32's order. Each function first checks the address and the shape. A shape with no
 * dimensions is answered before any scope opens. A shape with an entry of 0 or below records a
 * scope and then reads nothing. Max and min share extremum_body and differ only in the comparison
 * they pass.
 */
#include "core/raw/strided_reductions.h"

#include <optional>
#include <string_view>

#include "core/kernels/buffer/strided_walk.h"
#include "core/profiler/profile_scope.h"
#include "core/raw/raw_frame.h"

namespace tarnix::raw {
namespace {

float strided_sum_f32(std::uint64_t data, const Extents& shape, const Extents& strides) {
  float acc = 0.0f;
  // The walk runs only for shapes that have elements; the accumulator starts at +0.0.
  if (shape_has_elements(shape)) strided_walk_f32(data, shape, strides, [&](float v) { acc = acc + v; });
  return acc;
}

// The first visited value, replaced by each later one that `better` prefers;
// nothing for a shape without elements.
template <typename Better>
std::optional<float> strided_extremum_f32(std::uint64_t data, const Extents& shape, const Extents& strides,
                                          Better better) {
  if (!shape_has_elements(shape)) return std::nullopt;
  bool first = true;
  float result = 0.0f;
  strided_walk_f32(data, shape, strides, [&](float v) {
    // The first value is always taken, and after that only values that `better` prefers replace
    // it. For max over 3, NaN, 5: 3 is kept, NaN fails the comparison, and 5 replaces 3.
    if (first || better(v, result)) result = v;
    first = false;
  });
  return result;
}

template <typename Better>
Result<float> extremum_body(std::string_view function, std::string_view operation, std::string_view word,
                            std::uint64_t data_ptr, const Extents& shape, const Extents& strides, Better better) {
  if (data_ptr == 0) return null_pointer(function);
  if (shape.empty()) return empty_input(word);
  // The scope's count is shape_product cast to unsigned.
  profiler::ProfileScope scope(operation, kScopeBackend, static_cast<std::uint64_t>(shape_product(shape)));
  const std::optional<float> result = strided_extremum_f32(data_ptr, shape, strides, better);
  // A shape such as {2, 0} has dimensions but no elements. The scope has already been recorded,
  // and the answer is still the empty error.
  if (!result) return empty_input(word);
  return *result;
}

}  // namespace

Result<float> array_sum_f32_strided(std::uint64_t data_ptr, const Extents& shape, const Extents& strides) {
  if (data_ptr == 0) return null_pointer("array_sum_f32_strided");
  // A shape with no dimensions sums to 0.0 without a scope.
  if (shape.empty()) return 0.0f;
  profiler::ProfileScope scope("sum_strided", kScopeBackend, static_cast<std::uint64_t>(shape_product(shape)));
  return strided_sum_f32(data_ptr, shape, strides);
}

Result<float> array_mean_f32_strided(std::uint64_t data_ptr, const Extents& shape, const Extents& strides) {
  if (data_ptr == 0) return null_pointer("array_mean_f32_strided");
  if (shape.empty()) return empty_input("mean");
  const std::int64_t count = shape_product(shape);
  profiler::ProfileScope scope("mean_strided", kScopeBackend, static_cast<std::uint64_t>(count));
  // Both tests are needed. Shape {2, -1} has product -2, which is not zero, yet it has no
  // elements, so this returns 0.0 without dividing.
  if (count == 0 || !shape_has_elements(shape)) return 0.0f;
  // The division is in float: a sum of 6 over shape {2, 3} gives 6 / 6 = 1.
  return strided_sum_f32(data_ptr, shape, strides) / static_cast<float>(count);
}

Result<float> array_max_f32_strided(std::uint64_t data_ptr, const Extents& shape, const Extents& strides) {
  return extremum_body("array_max_f32_strided", "max_strided", "max", data_ptr, shape, strides,
                       [](float v, float best) { return v > best; });
}

Result<float> array_min_f32_strided(std::uint64_t data_ptr, const Extents& shape, const Extents& strides) {
  return extremum_body("array_min_f32_strided", "min_strided", "min", data_ptr, shape, strides,
                       [](float v, float best) { return v < best; });
}

}  // namespace tarnix::raw
