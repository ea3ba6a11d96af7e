#include "core/array/indexing.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/ops/convert.h"

namespace tarnix {
namespace {

// Tile edge of the cache-blocked transpose: a tile of the input and of the
// output stay in L1 together even when the row stride is a power of two.
constexpr std::uint64_t kTile = 16;

// Input rows per strip of the streaming transpose.
constexpr std::uint64_t kStrip = 32;

// Outputs at least this large are written with non-temporal stores: they
// cannot stay in cache anyway, and the stores then skip reading every output
// line before filling it.
constexpr std::uint64_t kStreamingBytes = std::uint64_t{8} << 20;

// The 4 x 4 block at (i, j) of the input, written transposed (SSE2 belongs to
// x86-64 itself). Streamed stores need `out + j * rows + i` 16-byte aligned.
template <bool kStream>
inline void transpose_4x4(const float* in, float* out, std::uint64_t rows, std::uint64_t cols, std::uint64_t i,
                          std::uint64_t j) {
  __m128 r0 = _mm_loadu_ps(in + (i + 0) * cols + j);
  __m128 r1 = _mm_loadu_ps(in + (i + 1) * cols + j);
  __m128 r2 = _mm_loadu_ps(in + (i + 2) * cols + j);
  __m128 r3 = _mm_loadu_ps(in + (i + 3) * cols + j);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  float* o = out + j * rows + i;
  if constexpr (kStream) {
    _mm_stream_ps(o, r0);
    _mm_stream_ps(o + rows, r1);
    _mm_stream_ps(o + 2 * rows, r2);
    _mm_stream_ps(o + 3 * rows, r3);
  } else {
    _mm_storeu_ps(o, r0);
    _mm_storeu_ps(o + rows, r1);
    _mm_storeu_ps(o + 2 * rows, r2);
    _mm_storeu_ps(o + 3 * rows, r3);
  }
}

// Input rows [i0, i1) by columns [j0, j1), element by element.
void transpose_scalar(const float* in, float* out, std::uint64_t rows, std::uint64_t cols, std::uint64_t i0,
                      std::uint64_t i1, std::uint64_t j0, std::uint64_t j1) {
  for (std::uint64_t i = i0; i < i1; ++i) {
    for (std::uint64_t j = j0; j < j1; ++j) out[j * rows + i] = in[i * cols + j];
  }
}

void transpose_tile(const float* in, float* out, std::uint64_t rows, std::uint64_t cols, std::uint64_t i0,
                    std::uint64_t i1, std::uint64_t j0, std::uint64_t j1) {
  const std::uint64_t i4 = i0 + (i1 - i0) / 4 * 4;
  const std::uint64_t j4 = j0 + (j1 - j0) / 4 * 4;
  for (std::uint64_t i = i0; i < i4; i += 4) {
    for (std::uint64_t j = j0; j < j4; j += 4) transpose_4x4<false>(in, out, rows, cols, i, j);
  }
  transpose_scalar(in, out, rows, cols, i0, i4, j4, j1);
  transpose_scalar(in, out, rows, cols, i4, i1, j0, j1);
}

// Square tiles, ordinary stores.
void transpose_tiled(const float* in, float* out, std::uint64_t rows, std::uint64_t cols) {
  for (std::uint64_t i0 = 0; i0 < rows; i0 += kTile) {
    const std::uint64_t i1 = std::min(rows, i0 + kTile);
    for (std::uint64_t j0 = 0; j0 < cols; j0 += kTile) {
      transpose_tile(in, out, rows, cols, i0, i1, j0, std::min(cols, j0 + kTile));
    }
  }
}

// For large outputs whose rows (of `rows` floats) keep 16-byte alignment:
// strips of kStrip input rows walked across all columns, so every output
// cache line is filled completely by consecutive streamed stores.
void transpose_streaming(const float* in, float* out, std::uint64_t rows, std::uint64_t cols) {
  const std::uint64_t cols4 = cols / 4 * 4;
  for (std::uint64_t i0 = 0; i0 < rows; i0 += kStrip) {
    const std::uint64_t i1 = std::min(rows, i0 + kStrip);
    for (std::uint64_t j = 0; j < cols4; j += 4) {
      for (std::uint64_t i = i0; i < i1; i += 4) transpose_4x4<true>(in, out, rows, cols, i, j);
    }
  }
  _mm_sfence();  // streamed stores are weakly ordered
  transpose_scalar(in, out, rows, cols, 0, rows, cols4, cols);
}

Error index_out_of_bounds(std::uint64_t index, std::uint64_t count) {
  return index_error("index " + std::to_string(index) + " out of bounds for array with " + std::to_string(count) +
                     " elements");
}

}  // namespace

void transpose_f32(const float* in, float* out, std::uint64_t rows, std::uint64_t cols) {
  const bool aligned = reinterpret_cast<std::uintptr_t>(out) % 16 == 0 && rows % 4 == 0;
  if (aligned && rows * cols * sizeof(float) >= kStreamingBytes) {
    transpose_streaming(in, out, rows, cols);
  } else {
    transpose_tiled(in, out, rows, cols);
  }
}

Result<CoreArray> reshape_method(const CoreArray& self, Shape new_shape) {
  const auto requested = checked_element_count(new_shape);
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
  if (rows != 0 && cols != 0) transpose_f32(self.f32().data(), result.f32().data(), rows, cols);
  return result;
}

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
  Shape sub_shape = self.ndim() == 1 ? Shape{1} : Shape(self.shape().begin() + 1, self.shape().end());
  TARNIX_TRY(result, core_array_zeros(std::move(sub_shape), DType::Float32));
  const std::uint64_t row_size = result.element_count();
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
  const auto count = static_cast<std::uint64_t>(std::ranges::count_if(flags, selected));
  TARNIX_TRY(result, core_array_zeros({count}, DType::Float32));
  float* out = result.f32().data();
  for (std::size_t k = 0; k < values.size(); ++k) {
    if (selected(flags[k])) *out++ = values[k];
  }
  return result;
}

Result<float> get_scalar_method(const CoreArray& self, std::uint64_t index) {
  if (self.dtype() != DType::Float32) return type_error("get_scalar() only supports Float32");
  const std::span<const float> values = self.f32();
  if (index >= values.size()) return index_out_of_bounds(index, values.size());
  return values[index];
}

Result<std::vector<float>> to_list_method(const CoreArray& self) {
  if (self.dtype() != DType::Float32) return type_error("to_list() currently only supports Float32");
  const std::span<const float> values = self.f32();
  return std::vector<float>(values.begin(), values.end());
}

bool is_contiguous_method(const CoreArray& self) {
  return self.strides() == row_major_strides(self.shape(), item_size(self.dtype()));
}

}  // namespace tarnix
