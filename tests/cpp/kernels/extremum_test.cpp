/*
 * Compares every extremum kernel variant this processor can run against plain scalar loops and
 * requires bit-identical results. The kernels cover the NaN-ignoring float maximum and minimum and
 * the index of the first maximum or minimum. kernels() lists the variants and expect_same_as_loops
 * runs each one on a single input. The tests feed it random mixes of awkward values, mixes of
 * zeros and NaN, and long arrays whose winners sit far from the start.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/kernels/extremum/extremum.h"
#include "core/kernels/extremum/extremum_avx2.h"

namespace tarnix {
namespace {

// The loops the vectorised kernels must match bit for bit.
float reference_nanmax(const std::vector<float>& x) {
  // With no non-NaN element, including an empty input, the result stays -inf. Strict > keeps the
  // first of equal values, so between 0.0 and -0.0 the earlier one's sign survives, which the bit
  // comparison checks.
  float acc = -std::numeric_limits<float>::infinity();
  for (float v : x) if (!std::isnan(v) && v > acc) acc = v;
  return acc;
}
float reference_nanmin(const std::vector<float>& x) {
  float acc = std::numeric_limits<float>::infinity();
  for (float v : x) if (!std::isnan(v) && v < acc) acc = v;
  return acc;
}
// Not NaN-aware: a NaN is never greater, so a later NaN never wins, and a NaN in x[0] wins
// outright because nothing compares greater than it. Strict > keeps the first index among ties.
// Needs a non-empty input.
std::uint64_t reference_argmax(const std::vector<float>& x) {
  float best = x[0];
  std::uint64_t k = 0;
  for (std::size_t i = 1; i < x.size(); ++i) if (x[i] > best) best = x[i], k = i;
  return k;
}
std::uint64_t reference_argmin(const std::vector<float>& x) {
  float best = x[0];
  std::uint64_t k = 0;
  for (std::size_t i = 1; i < x.size(); ++i) if (x[i] < best) best = x[i], k = i;
  return k;
}

// Few distinct values so that ties, signed zeros, infinities and NaN meet in
// every lane and at every block edge.
std::vector<float> awkward_values(std::size_t n, std::mt19937& rng) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each zero appears twice, so zeros are drawn more often than the other values.
  const float pool[] = {0.0f, -0.0f, 1.0f, -1.0f, 2.0f, inf, -inf, nan, 0.0f, -0.0f};
  std::uniform_int_distribution<int> pick(0, std::size(pool) - 1);
  std::vector<float> x(n);
  for (float& v : x) v = pool[pick(rng)];
  return x;
}

// Every kernel variant this processor can run, each against the plain loops.
struct Kernels {
  const char* name;
  float (*nanmax)(std::span<const float>);
  float (*nanmin)(std::span<const float>);
  std::uint64_t (*argmax)(std::span<const float>);
  std::uint64_t (*argmin)(std::span<const float>);
};

std::vector<Kernels> kernels() {
  std::vector<Kernels> all = {
      {"dispatched", nanmax_f32, nanmin_f32, argmax_f32, argmin_f32},
      {"sse2", sse2::nanmax_f32, sse2::nanmin_f32, sse2::argmax_f32, sse2::argmin_f32},
  };
  // The AVX2 entry points take a pointer and a length, so lambdas adapt them to the span
  // signature. They are added only when the CPU reports AVX2.
  if (__builtin_cpu_supports("avx2")) {
    all.push_back({"avx2", [](std::span<const float> x) { return avx2::nanmax_f32(x.data(), x.size()); },
                   [](std::span<const float> x) { return avx2::nanmin_f32(x.data(), x.size()); },
                   [](std::span<const float> x) { return avx2::argmax_f32(x.data(), x.size()); },
                   [](std::span<const float> x) { return avx2::argmin_f32(x.data(), x.size()); }});
  }
  return all;
}

void expect_same_as_loops(const std::vector<float>& x) {
  for (const Kernels& k : kernels()) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(k.nanmax(x)), std::bit_cast<std::uint32_t>(reference_nanmax(x)));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(k.nanmin(x)), std::bit_cast<std::uint32_t>(reference_nanmin(x)));
    // The index functions read x[0], so for an empty input only the values are compared.
    if (x.empty()) continue;
    EXPECT_EQ(k.argmax(x), reference_argmax(x));
    EXPECT_EQ(k.argmin(x), reference_argmin(x));
  }
}

TEST(Extremum, MatchesThePlainLoopsOnAwkwardValues) {
  std::mt19937 rng(7);
  // Fixed seeds keep the inputs reproducible, and every length from 0 to 80 is tried 40 times.
  for (std::size_t n = 0; n <= 80; ++n) {
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE(n);
      expect_same_as_loops(awkward_values(n, rng));
    }
  }
}

TEST(Extremum, MatchesThePlainLoopsOnlyZerosAndNaN) {
  std::mt19937 rng(11);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::bernoulli_distribution coin;
  for (std::size_t n : {1u, 17u, 33u, 64u, 100u}) {
    for (int round = 0; round < 50; ++round) {
      std::vector<float> x(n);
      for (float& v : x) v = coin(rng) ? (coin(rng) ? 0.0f : -0.0f) : nan;
      expect_same_as_loops(x);
    }
  }
}

TEST(Extremum, FirstOccurrenceAcrossBlocks) {
  // Long enough to span several internal blocks; the winners sit in a later
  // block and are tied with later copies.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> x(3'500'017);
  for (float& v : x) v = uniform(rng);
  // The uniform values lie in [-1, 1), so the fives are the only extremes. The maximum's winner
  // comes before its copy, and the minimum's copy is the last element.
  x[2'100'003] = 5.0f;
  x[3'000'000] = 5.0f;
  x[1'048'577] = -5.0f;
  x[3'500'016] = -5.0f;
  expect_same_as_loops(x);
  EXPECT_EQ(reference_argmax(x), 2'100'003u);
  EXPECT_EQ(reference_argmin(x), 1'048'577u);
  // With a leading NaN, index 0 wins both argmax and argmin in the reference, while the
  // NaN-skipping results stay the same.
  x[0] = std::numeric_limits<float>::quiet_NaN();
  expect_same_as_loops(x);
  // Every value equal to the first: the first index wins.
  std::vector<float> flat(2'000'000, -std::numeric_limits<float>::infinity());
  expect_same_as_loops(flat);
}

}  // namespace
}  // namespace tarnix
