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
constexpr u64 kLanes = 8;

// The two kinds of step. Both keep one accumulator per element and take the
// products in the order of i; the unfused step rounds the product, then the
// sum, exactly as a scalar a * b followed by + would.
struct Fused {
  static __m256 step(__m256 acc, __m256 a, __m256 b) { return _mm256_fmadd_ps(a, b, acc); }
};
struct Unfused {
  static __m256 step(__m256 acc, __m256 a, __m256 b) { return _mm256_add_ps(acc, _mm256_mul_ps(a, b)); }
};

// Whole vectors of 8 columns, or the first `width` columns of V vectors
// (masked loads and stores never touch the columns past them).
struct Whole {
  explicit Whole(u64) {}
  __m256 load(const float* p, int) const { return _mm256_loadu_ps(p); }
  void store(float* p, int, __m256 v) const { _mm256_storeu_ps(p, v); }
};
struct Partial {
  __m256i mask[2];
  explicit Partial(u64 width) {
    for (int v = 0; v < 2; ++v) {
      const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
      mask[v] = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(width) - 8 * v), lane);
    }
  }
  __m256 load(const float* p, int v) const { return _mm256_maskload_ps(p, mask[v]); }
  void store(float* p, int v, __m256 x) const { _mm256_maskstore_ps(p, mask[v], x); }
};

// R rows from `r0` by V vectors of 8 columns from `c0`, every accumulator
// starting at 0.0.
template <int R, int V, typename Step, typename Columns>
inline void tile(const float* a, const float* b, float* c, u64 r0, u64 c0, u64 k, u64 n, const Columns& cols) {
  __m256 acc[R][V];
#pragma GCC unroll 8
  for (int r = 0; r < R; ++r)
#pragma GCC unroll 2
    for (int v = 0; v < V; ++v) acc[r][v] = _mm256_setzero_ps();
  const float* a_at = a + r0 * k;
  const float* b_at = b + c0;
  for (u64 i = 0; i < k; ++i, b_at += n) {
    __m256 bv[V];
#pragma GCC unroll 2
    for (int v = 0; v < V; ++v) bv[v] = cols.load(b_at + kLanes * v, v);
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) {
      const __m256 av = _mm256_broadcast_ss(a_at + r * k + i);
#pragma GCC unroll 2
      for (int v = 0; v < V; ++v) acc[r][v] = Step::step(acc[r][v], av, bv[v]);
    }
  }
#pragma GCC unroll 8
  for (int r = 0; r < R; ++r)
#pragma GCC unroll 2
    for (int v = 0; v < V; ++v) cols.store(c + (r0 + r) * n + c0 + kLanes * v, v, acc[r][v]);
}

// Columns c0..n-1 (fewer than 16) of R rows by unfused steps.
template <int R>
inline void rest_columns(const float* a, const float* b, float* c, u64 r0, u64 c0, u64 k, u64 n) {
  const u64 width = n - c0;
  if (width == 0) return;
  const Partial cols(width);
  if (width > kLanes) {
    tile<R, 2, Unfused>(a, b, c, r0, c0, k, n, cols);
  } else {
    tile<R, 1, Unfused>(a, b, c, r0, c0, k, n, cols);
  }
}

// The rows below the last block of 6: fused in whole 8-column blocks (two at
// a time), then the last n mod 8 columns unfused.
template <int R>
void last_rows(const float* a, const float* b, float* c, u64 r0, u64 k, u64 n) {
  const Whole whole(0);
  u64 c0 = 0;
  for (; c0 + 2 * kLanes <= n; c0 += 2 * kLanes) tile<R, 2, Fused>(a, b, c, r0, c0, k, n, whole);
  if (c0 + kLanes <= n) {
    tile<R, 1, Fused>(a, b, c, r0, c0, k, n, whole);
    c0 += kLanes;
  }
  rest_columns<R>(a, b, c, r0, c0, k, n);
}

}  // namespace

void small_matmul_f32_avx2(const float* a, const float* b, float* c, u64 m, u64 k, u64 n) noexcept {
  if (m == 0 || n == 0) return;
  const Whole whole(0);
  u64 r0 = 0;
  for (; r0 + kBlockRows <= m; r0 += kBlockRows) {
    u64 c0 = 0;
    for (; c0 + kBlockCols <= n; c0 += kBlockCols) tile<kBlockRows, 2, Fused>(a, b, c, r0, c0, k, n, whole);
    rest_columns<kBlockRows>(a, b, c, r0, c0, k, n);
  }
  switch (m - r0) {
    case 1: return last_rows<1>(a, b, c, r0, k, n);
    case 2: return last_rows<2>(a, b, c, r0, k, n);
    case 3: return last_rows<3>(a, b, c, r0, k, n);
    case 4: return last_rows<4>(a, b, c, r0, k, n);
    case 5: return last_rows<5>(a, b, c, r0, k, n);
    default: return;
  }
}

}  // namespace tarnix
