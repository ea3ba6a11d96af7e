/*
 * Finds extremes of a float run: the scalar steps that every vector width shares, and the choice
 * of width on each call. first_extreme_index hands whole steps to the vector BlockScan, which
 * folds its lanes through fold_lanes, and then scans the tail itself.
 */
#include "core/kernels/extremum/extremum.h"

#include <algorithm>
#include <cmath>

#include "core/kernels/extremum/extremum_avx2.h"
#include "core/kernels/extremum/extremum_lanes.h"
#include "core/runtime/cpu_features.h"

// The scalar steps every vector width shares, and the choice of width.

namespace tarnix {

namespace extremum {

std::uint64_t first_extreme_index(const float* p, std::size_t n, std::size_t step, bool greater, BlockScan scan) {
  float best = p[0];
  std::uint64_t where = 0;
  if (std::isnan(best)) return 0;  // nothing compares beyond a NaN at the start
  std::size_t i = 1;
  while (n - i >= step) {
    // count is a whole number of steps and at most kBlock. For n = 100 and step 16, i = 1 scans 96
    // elements (1..96), then 97..99 go to the tail loop.
    const std::size_t count = std::min(kBlock, (n - i) / step * step);
    scan(p, i, count, best, where);
    i += count;
  }
  for (; i < n; ++i) {
    if (greater ? p[i] > best : p[i] < best) {
      best = p[i];
      where = i;
    }
  }
  return where;
}

void fold_lanes(const float* values, std::int32_t* indices, std::size_t lanes, bool greater, std::size_t base,
                float& best, std::uint64_t& where) {
  for (std::size_t l = 0; l < lanes; ++l) {
    // Lane l sits at offset l within a step, so adding l turns the recorded step offset into an
    // offset from base.
    if (indices[l] != kNone) indices[l] += static_cast<std::int32_t>(l);
  }
  float block_best = best;
  std::int32_t block_index = kNone;
  for (std::size_t l = 0; l < lanes; ++l) {
    if (indices[l] == kNone) continue;
    const bool better = greater ? values[l] > block_best : values[l] < block_best;
    // A lane other than kNone already beats the running best strictly. Among equal values the
    // lower offset wins: offsets 18 and 5 both holding 7.0 give 5.
    if (block_index == kNone || better || (values[l] == block_best && indices[l] < block_index)) {
      block_best = values[l];
      block_index = indices[l];
    }
  }
  if (block_index != kNone) {
    best = block_best;
    where = base + static_cast<std::uint64_t>(block_index);
  }
}

float with_first_zero_sign(float best, const float* p) {
  // A miss leaves best at ±inf, so a zero best means the run holds a zero and the walk stops on
  // it. A NaN compares unequal to zero and is passed over.
  if (best != 0.0f) return best;
  while (*p != 0.0f) ++p;
  return *p;
}

}  // namespace extremum


// The kernel is chosen on every call from cpu_features(); both kernels give the same bits.
float nanmax_f32(std::span<const float> x) {
  return cpu_features().avx2 ? avx2::nanmax_f32(x.data(), x.size()) : sse2::nanmax_f32(x);
}
float nanmin_f32(std::span<const float> x) {
  return cpu_features().avx2 ? avx2::nanmin_f32(x.data(), x.size()) : sse2::nanmin_f32(x);
}
std::uint64_t argmax_f32(std::span<const float> x) {
  return cpu_features().avx2 ? avx2::argmax_f32(x.data(), x.size()) : sse2::argmax_f32(x);
}
std::uint64_t argmin_f32(std::span<const float> x) {
  return cpu_features().avx2 ? avx2::argmin_f32(x.data(), x.size()) : sse2::argmin_f32(x);
}

}  // namespace tarnix
