// AVX2 versions of the extremum kernels (extremum_avx2.cpp is compiled for
// AVX2 alone); call them only where the processor has AVX2. They take plain
// pointers: that file instantiates no library template, so no AVX2 copy of a
// shared inline function can be picked by the linker for other code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnix::avx2 {

float nanmax_f32(const float* p, std::size_t n);
float nanmin_f32(const float* p, std::size_t n);
std::uint64_t argmax_f32(const float* p, std::size_t n);
std::uint64_t argmin_f32(const float* p, std::size_t n);

}  // namespace tarnix::avx2
