// Extremes of a Float32 run and where they first occur, vectorised so that the
// result is bit-for-bit that of the plain left-to-right loop:
//   nanmax: acc = -inf; acc = x when x > acc (NaN skipped)
//   argmax: best = x[0], k = 0; best, k = x[i], i when x[i] > best
// (and the mirrored nanmin / argmin).
#pragma once

#include <cstdint>
#include <span>

namespace tarnix {

// Largest / smallest non-NaN value; of equal values (+0.0 and -0.0) the first
// one met. -inf / +inf when there is none.
float nanmax_f32(std::span<const float> x);
float nanmin_f32(std::span<const float> x);

// Index of the first largest / smallest value, ordered comparisons only (NaN
// never wins, and a NaN at index 0 is never replaced). x must not be empty.
std::uint64_t argmax_f32(std::span<const float> x);
std::uint64_t argmin_f32(std::span<const float> x);

// The baseline kernels, which the functions above use where the processor
// lacks AVX2 (extremum_avx2.h has the others).
namespace sse2 {
float nanmax_f32(std::span<const float> x);
float nanmin_f32(std::span<const float> x);
std::uint64_t argmax_f32(std::span<const float> x);
std::uint64_t argmin_f32(std::span<const float> x);
}  // namespace sse2

}  // namespace tarnix
