// Samplers that turn generator outputs into single-precision values: uniform on
// [0, 1) from 24 bits, and the standard normal by a 256-layer Ziggurat in
// double precision. They work with any generator offering next32/next64.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "core/kernels/random/rng_generators.h"
#include "core/kernels/random/ziggurat_tables.h"

namespace tarnix::rng {

// The samplers are forced inline so that a generator's state stays in
// registers across a chunk's loop instead of going through memory per sample.
#define TARNIX_SAMPLER [[gnu::always_inline]] inline

// The top 24 of 32 random bits scaled by 2^-24: exact, so 1 - 2^-24 is the
// largest value.
TARNIX_SAMPLER float uniform_f32_from_bits(std::uint32_t bits) {
  return static_cast<float>(bits >> 8) * 0x1p-24f;
}

template <typename Generator>
TARNIX_SAMPLER float uniform_f32(Generator& g) {
  return uniform_f32_from_bits(g.next32());
}

// n uniform samples in order: the same values as n calls of uniform_f32.
template <typename Generator>
void fill_uniform_f32(Generator& g, float* out, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i) out[i] = uniform_f32(g);
}

// PCG64's 32-bit output is the low half of its 64-bit one.
inline void fill_uniform_f32(Pcg64& g, float* out, std::uint64_t n) {
  g.generate(n, [&out](std::uint64_t v) { *out++ = uniform_f32_from_bits(static_cast<std::uint32_t>(v)); });
}

// Uniform on [0, 1) with 53 bits.
template <typename Generator>
TARNIX_SAMPLER double uniform_f64(Generator& g) {
  return static_cast<double>(g.next64() >> 11) * 0x1p-53;
}

// Strictly between 0 and 1: [1, 2) from 52 bits, shifted down by 1 - 2^-53.
template <typename Generator>
TARNIX_SAMPLER double open01(Generator& g) {
  return std::bit_cast<double>(0x3FF0000000000000 | (g.next64() >> 12)) - (1.0 - 0x1p-53);
}

// A sample beyond the first layer's edge R, on the side of u's sign.
template <typename Generator>
TARNIX_SAMPLER double normal_tail(Generator& g, double u) {
  constexpr double r = ziggurat::kTailStart;
  double t, y;
  do {
    const double a1 = open01(g);
    const double a2 = open01(g);
    t = std::log(a1) / r;
    y = std::log(a2);
  } while (t * t > -2.0 * y);
  return u < 0.0 ? t - r : r - t;
}

// The Ziggurat: a random layer i and a point x in it; most points fall inside
// the layer's rectangle and are accepted at once. Every comparison is strict.
template <typename Generator>
TARNIX_SAMPLER double standard_normal(Generator& g) {
  using ziggurat::kF;
  using ziggurat::kX;
  for (;;) {
    const std::uint64_t bits = g.next64();
    const unsigned i = static_cast<unsigned>(bits & 0xFF);
    const double u = std::bit_cast<double>(0x4000000000000000 | (bits >> 12)) - 3.0;
    const double x = u * kX[i];
    if (std::fabs(x) < kX[i + 1]) [[likely]] return x;
    if (i == 0) [[unlikely]] return normal_tail(g, u);
    const double h = uniform_f64(g);
    if (std::exp((x * x) * -0.5) > (kF[i] - kF[i + 1]) * h + kF[i + 1]) return x;
  }
}

template <typename Generator>
TARNIX_SAMPLER float normal_f32(Generator& g) {
  return static_cast<float>(standard_normal(g));
}

}  // namespace tarnix::rng

#undef TARNIX_SAMPLER
