// Views of caller memory: addresses given as integers may point anywhere, so
// elements are read and written through types of alignment 1.
#pragma once

#include <cstdint>

namespace tarnix {

using unaligned_f32 [[gnu::aligned(1)]] = float;
using unaligned_i32 [[gnu::aligned(1)]] = std::int32_t;

inline const unaligned_f32* f32_at(std::uint64_t address) { return reinterpret_cast<const unaligned_f32*>(address); }
inline unaligned_f32* f32_out_at(std::uint64_t address) { return reinterpret_cast<unaligned_f32*>(address); }
inline const unaligned_i32* i32_at(std::uint64_t address) { return reinterpret_cast<const unaligned_i32*>(address); }
inline const std::uint8_t* bytes_at(std::uint64_t address) { return reinterpret_cast<const std::uint8_t*>(address); }

}  // namespace tarnix
