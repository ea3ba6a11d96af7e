#include "core/array/creation.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <ranges>
#include <string>

#include "core/base/text/decimal.h"

namespace tarnix {
namespace {

Error step_too_small() { return value_error("arange step is too small to reach stop"); }

// Walks arange's running value, calling visit(v) for each element in order.
// Stops with an error when adding the step no longer moves the value while the
// loop condition still holds (the loop would never end).
template <typename Visit>
Result<void> walk_arange(float v, float stop, float step, Visit&& visit) {
  const bool upward = step > 0.0f;  // else a negative or NaN step
  while (upward ? v < stop : v > stop) {
    visit(v);
    const float next = v + step;
    if (next == v) return step_too_small();
    v = next;
  }
  return {};
}

// "Shape [...] is too large" for a shape whose first size does not even fit in
// 64 bits (the sum of the first sizes of the joined arrays).
Error first_size_too_large(unsigned __int128 first, const Shape& rest) {
  std::string text = "Shape [" + decimal_u128(first);
  for (std::uint64_t d : rest) text += ", " + std::to_string(d);
  return value_error(text + "] is too large");
}

}  // namespace

Result<CoreArray> zeros(Shape shape, OptionalDType dtype) { return core_array_zeros(std::move(shape), dtype); }

Result<CoreArray> full(Shape shape, float value) {
  TARNIX_TRY(array, core_array_zeros(std::move(shape), DType::Float32));
  // The block arrives zero-filled, which already is +0.0 (but not -0.0).
  if (std::bit_cast<std::uint32_t>(value) != 0) std::ranges::fill(array.f32(), value);
  return array;
}

Result<CoreArray> ones(Shape shape) { return full(std::move(shape), 1.0f); }

Result<CoreArray> arange(float start, float stop, std::optional<float> step) {
  const float d = step.value_or(1.0f);
  if (d == 0.0f) return value_error("arange step cannot be zero");
  // First count (which also finds a stuck walk), then fill one exact block.
  std::uint64_t count = 0;
  if (auto walked = walk_arange(start, stop, d, [&](float) { ++count; }); !walked) return walked.take_error();
  TARNIX_TRY(array, core_array_zeros({count}, DType::Float32));
  float* out = array.f32().data();
  (void)walk_arange(start, stop, d, [&](float v) { *out++ = v; });
  return array;
}

Result<CoreArray> linspace(float start, float stop, std::uint64_t num) {
  TARNIX_TRY(array, core_array_zeros({num}, DType::Float32));
  std::span<float> out = array.f32();
  if (num == 1) {
    out[0] = start;
  } else if (num > 1) {
    const float step = (stop - start) / static_cast<float>(num - 1);
    for (std::uint64_t i = 0; i < num; ++i) {
      const float scaled = static_cast<float>(i) * step;  // rounded before the addition
      out[i] = scaled + start;
    }
  }
  return array;
}

Result<CoreArray> concatenate(const std::vector<const CoreArray*>& arrays) {
  if (arrays.empty()) return value_error("need at least one array to concatenate");
  for (const CoreArray* a : arrays) {
    if (a->dtype() != DType::Float32) return type_error("concatenate() currently only supports Float32");
  }
  const CoreArray& first = *arrays.front();
  if (first.ndim() == 0) return value_error("zero-dimensional arrays cannot be concatenated");

  // A 1-D first array makes every array contribute its whole buffer, whatever
  // its shape; otherwise the first sizes add up and the rest must agree.
  Shape shape = first.ndim() == 1 ? Shape{0} : first.shape();
  const Shape rest(shape.begin() + 1, shape.end());
  unsigned __int128 leading = 0;
  for (const CoreArray* a : arrays) {
    if (first.ndim() == 1) {
      leading += a->element_count();
      continue;
    }
    const bool same_tail = a->ndim() == first.ndim() && std::ranges::equal(rest, a->shape() | std::views::drop(1));
    if (!same_tail) {
      return value_error("incompatible shapes for concatenation: " + format_shape(first.shape()) + " vs " +
                         format_shape(a->shape()));
    }
    leading += a->shape()[0];
  }
  if (leading > UINT64_MAX) return first_size_too_large(leading, rest);
  shape[0] = static_cast<std::uint64_t>(leading);

  TARNIX_TRY(result, core_array_zeros(std::move(shape), DType::Float32));
  std::byte* out = result.bytes();
  for (const CoreArray* a : arrays) {
    if (a->nbytes() == 0) continue;
    std::memcpy(out, a->bytes(), a->nbytes());
    out += a->nbytes();
  }
  return result;
}

Result<CoreArray> zeros_like_method(const CoreArray& self) { return core_array_zeros(self.shape(), self.dtype()); }

Result<CoreArray> ones_like_method(const CoreArray& self) { return full(self.shape(), 1.0f); }

Result<CoreArray> full_like_method(const CoreArray& self, float value) { return full(self.shape(), value); }

}  // namespace tarnix
