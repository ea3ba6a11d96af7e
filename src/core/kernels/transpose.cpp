#include "core/kernels/transpose.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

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

}  // namespace

void transpose_f32(const float* in, float* out, std::uint64_t rows, std::uint64_t cols) {
  const bool aligned = reinterpret_cast<std::uintptr_t>(out) % 16 == 0 && rows % 4 == 0;
  if (aligned && rows * cols * sizeof(float) >= kStreamingBytes) {
    transpose_streaming(in, out, rows, cols);
  } else {
    transpose_tiled(in, out, rows, cols);
  }
}

}  // namespace tarnix
