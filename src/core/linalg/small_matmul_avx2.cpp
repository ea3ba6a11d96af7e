#include "core/linalg/small_matmul_avx2.h"

#include <immintrin.h>

#include <cstddef>

// Compiled for AVX2 and FMA. Plain pointers and loops only: no library
// template is instantiated here, so no AVX2 copy of a shared inline function
// can stand in for the one other code uses.

namespace tarnix {
namespace {

using u64 = std::uint64_t;

constexpr u64 kBlockRows = 6;
constexpr u64 kBlockCols = 16;
constexpr u64 kRowCols = 8;

// Rows r0..r0+5, columns c0..c0+15: 12 accumulators of 8 lanes.
inline void block_6x16(const float* a, const float* b, float* c, u64 r0, u64 c0, u64 k, u64 n) {
  __m256 acc[kBlockRows][2];
  for (auto& row : acc) row[0] = row[1] = _mm256_setzero_ps();
  const float* a_rows[kBlockRows];
  for (u64 r = 0; r < kBlockRows; ++r) a_rows[r] = a + (r0 + r) * k;
  const float* b_at = b + c0;
  for (u64 i = 0; i < k; ++i, b_at += n) {
    const __m256 b_lo = _mm256_loadu_ps(b_at);
    const __m256 b_hi = _mm256_loadu_ps(b_at + 8);
    for (u64 r = 0; r < kBlockRows; ++r) {
      const __m256 av = _mm256_broadcast_ss(a_rows[r] + i);
      acc[r][0] = _mm256_fmadd_ps(av, b_lo, acc[r][0]);
      acc[r][1] = _mm256_fmadd_ps(av, b_hi, acc[r][1]);
    }
  }
  for (u64 r = 0; r < kBlockRows; ++r) {
    float* c_row = c + (r0 + r) * n + c0;
    _mm256_storeu_ps(c_row, acc[r][0]);
    _mm256_storeu_ps(c_row + 8, acc[r][1]);
  }
}

// Row r, columns c0..c0+7: one accumulator of 8 lanes.
inline void row_8(const float* a, const float* b, float* c, u64 r, u64 c0, u64 k, u64 n) {
  __m256 acc = _mm256_setzero_ps();
  const float* a_row = a + r * k;
  const float* b_at = b + c0;
  for (u64 i = 0; i < k; ++i, b_at += n) acc = _mm256_fmadd_ps(_mm256_broadcast_ss(a_row + i), _mm256_loadu_ps(b_at), acc);
  _mm256_storeu_ps(c + r * n + c0, acc);
}

// Row r, columns c0..n-1 (fewer than 16): a rounded product, then a rounded
// sum, per step. The columns advance together so B is read along its rows;
// each column's additions still follow i.
inline void row_rest(const float* a, const float* b, float* c, u64 r, u64 c0, u64 k, u64 n) {
  const u64 width = n - c0;
  float acc[kBlockCols] = {};
  const float* a_row = a + r * k;
  const float* b_at = b + c0;
  for (u64 i = 0; i < k; ++i, b_at += n) {
    const float x = a_row[i];
    for (u64 j = 0; j < width; ++j) {
      const float p = x * b_at[j];
      acc[j] = acc[j] + p;
    }
  }
  float* c_row = c + r * n + c0;
  for (u64 j = 0; j < width; ++j) c_row[j] = acc[j];
}

}  // namespace

void small_matmul_f32_avx2(const float* a, const float* b, float* c, u64 m, u64 k, u64 n) noexcept {
  if (m == 0 || n == 0) return;
  u64 r0 = 0;
  for (; r0 + kBlockRows <= m; r0 += kBlockRows) {
    u64 c0 = 0;
    for (; c0 + kBlockCols <= n; c0 += kBlockCols) block_6x16(a, b, c, r0, c0, k, n);
    if (c0 < n) {
      for (u64 r = r0; r < r0 + kBlockRows; ++r) row_rest(a, b, c, r, c0, k, n);
    }
  }
  for (; r0 < m; ++r0) {
    u64 c0 = 0;
    for (; c0 + kRowCols <= n; c0 += kRowCols) row_8(a, b, c, r0, c0, k, n);
    if (c0 < n) row_rest(a, b, c, r0, c0, k, n);
  }
}

}  // namespace tarnix
