// The scalar steps that the SSE2 and AVX2 extremum kernels share. They are
// defined once, in the baseline build (extremum.cpp), and take plain pointers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnix::extremum {

// Scans one block of `count` elements from `base` (a multiple of the step)
// and lowers `best`/`where` when the block holds a strict improvement.
using BlockScan = void (*)(const float* p, std::size_t base, std::size_t count, float& best, std::uint64_t& where);

// Elements per block: lane indices stay 32-bit within one block.
inline constexpr std::size_t kBlock = std::size_t{1} << 20;
inline constexpr std::int32_t kNone = 0x7fffffff;

// The first index of the greatest (or least) value; a NaN at index 0 wins, any
// other NaN is passed over. Whole steps go through scan, the rest one by one.
std::uint64_t first_extreme_index(const float* p, std::size_t n, std::size_t step, bool greater, BlockScan scan);

// Folds the lanes of one block into the running answer: indices[l] is where
// (relative to the step) lane l last improved, kNone if it never did; lane l
// sits at offset l within a step. The lowest index wins among equal values.
void fold_lanes(const float* values, std::int32_t* indices, std::size_t lanes, bool greater, std::size_t base,
                float& best, std::uint64_t& where);

// A zero extreme is reported with the sign of the run's first zero.
float with_first_zero_sign(float best, const float* p);

}  // namespace tarnix::extremum
