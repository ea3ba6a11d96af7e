// The small-matrix product, written once over a vector type V.
// small_matmul_avx2.cpp and small_matmul_avx512.cpp each define their V (in an
// unnamed namespace, so every instantiation stays inside its file and is built
// for that file's ISA alone) and instantiate small_matmul.
//
// Which elements take fused steps is fixed by 6-row, 16-column and 8-column
// blocks, whatever the vector width: every element has one accumulator that
// starts at 0.0 and takes A[r][i] * B[i][c] for i in order, by fused
// multiply-adds inside the blocks and by a rounded product then a rounded sum
// elsewhere. The tiles below only decide how many elements are in flight, so
// both files give the same bits.
//
// V provides: Float, Mask, kLanes, zero, broadcast, load, store, load_masked,
// store_masked (touching only the first `count` lanes of a mask made by
// first_lanes(count)), fma(a, b, acc) and mul_add(a, b, acc) (acc + round(a * b)).
#pragma once

#include <cstdint>

namespace tarnix::small_matmul {

using u64 = std::uint64_t;

inline constexpr u64 kBlockRows = 6;
inline constexpr u64 kBlockCols = 16;
inline constexpr u64 kRowCols = 8;

template <typename V>
struct Fused {
  static typename V::Float step(typename V::Float a, typename V::Float b, typename V::Float acc) {
    return V::fma(a, b, acc);
  }
};
template <typename V>
struct Unfused {
  static typename V::Float step(typename V::Float a, typename V::Float b, typename V::Float acc) {
    return V::mul_add(a, b, acc);
  }
};

// R rows from r0 by N vectors from column c0; the last vector holds only
// `last` columns when Masked.
template <typename V, int R, int N, typename Step, bool Masked>
inline void tile(const float* a, const float* b, float* c, u64 r0, u64 c0, u64 k, u64 n, typename V::Mask last) {
  using F = typename V::Float;
  constexpr u64 L = V::kLanes;
  F acc[R][N];
#pragma GCC unroll 8
  for (int r = 0; r < R; ++r)
#pragma GCC unroll 4
    for (int v = 0; v < N; ++v) acc[r][v] = V::zero();
  const float* a_at = a + r0 * k;
  const float* b_at = b + c0;
  for (u64 i = 0; i < k; ++i, b_at += n) {
    F bv[N];
#pragma GCC unroll 4
    for (int v = 0; v < N; ++v) {
      bv[v] = (Masked && v == N - 1) ? V::load_masked(b_at + L * v, last) : V::load(b_at + L * v);
    }
#pragma GCC unroll 8
    for (int r = 0; r < R; ++r) {
      const F av = V::broadcast(a_at + r * k + i);
#pragma GCC unroll 4
      for (int v = 0; v < N; ++v) acc[r][v] = Step::step(av, bv[v], acc[r][v]);
    }
  }
#pragma GCC unroll 8
  for (int r = 0; r < R; ++r) {
    float* c_row = c + (r0 + r) * n + c0;
#pragma GCC unroll 4
    for (int v = 0; v < N; ++v) {
      if (Masked && v == N - 1) {
        V::store_masked(c_row + L * v, last, acc[r][v]);
      } else {
        V::store(c_row + L * v, acc[r][v]);
      }
    }
  }
}

// Columns [c0, c1) of R rows from r0, all by the same kind of step: whole
// tiles of two vectors, then one tile for what is left.
template <typename V, int R, typename Step>
inline void cover(const float* a, const float* b, float* c, u64 r0, u64 c0, u64 c1, u64 k, u64 n) {
  constexpr u64 L = V::kLanes;
  const typename V::Mask all = V::first_lanes(L);
  for (; c0 + 2 * L <= c1; c0 += 2 * L) tile<V, R, 2, Step, false>(a, b, c, r0, c0, k, n, all);
  const u64 left = c1 - c0;
  if (left == 0) return;
  if (left > L) {
    tile<V, R, 2, Step, true>(a, b, c, r0, c0, k, n, V::first_lanes(left - L));
  } else {
    tile<V, R, 1, Step, true>(a, b, c, r0, c0, k, n, V::first_lanes(left));
  }
}

// The R rows below the last block of 6: fused in whole 8-column blocks.
template <typename V, int R>
void last_rows(const float* a, const float* b, float* c, u64 r0, u64 k, u64 n) {
  const u64 fused = n / kRowCols * kRowCols;
  cover<V, R, Fused<V>>(a, b, c, r0, 0, fused, k, n);
  cover<V, R, Unfused<V>>(a, b, c, r0, fused, n, k, n);
}

template <typename V>
void small_matmul(const float* a, const float* b, float* c, u64 m, u64 k, u64 n) {
  if (m == 0 || n == 0) return;
  const u64 fused = n / kBlockCols * kBlockCols;
  u64 r0 = 0;
  for (; r0 + kBlockRows <= m; r0 += kBlockRows) {
    cover<V, kBlockRows, Fused<V>>(a, b, c, r0, 0, fused, k, n);
    cover<V, kBlockRows, Unfused<V>>(a, b, c, r0, fused, n, k, n);
  }
  switch (m - r0) {
    case 1: return last_rows<V, 1>(a, b, c, r0, k, n);
    case 2: return last_rows<V, 2>(a, b, c, r0, k, n);
    case 3: return last_rows<V, 3>(a, b, c, r0, k, n);
    case 4: return last_rows<V, 4>(a, b, c, r0, k, n);
    case 5: return last_rows<V, 5>(a, b, c, r0, k, n);
    default: return;
  }
}

}  // namespace tarnix::small_matmul
