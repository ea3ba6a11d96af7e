// Shared inputs for the matrix-product tests: small integer values, whose
// products and sums are exact in single precision whatever the order, and
// values spread over [-1, 1), whose products round.
#pragma once

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace tarnix::testing {

inline std::vector<float> small_integers(std::size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> pick(-8, 8);
  std::vector<float> v(count);
  for (float& x : v) x = static_cast<float>(pick(rng));
  return v;
}

inline std::vector<float> reference_product(const std::vector<float>& a, const std::vector<float>& b, std::uint64_t m,
                                            std::uint64_t k, std::uint64_t n) {
  std::vector<float> c(m * n);
  for (std::uint64_t r = 0; r < m; ++r)
    for (std::uint64_t j = 0; j < n; ++j) {
      double acc = 0.0;
      for (std::uint64_t i = 0; i < k; ++i) acc += double(a[r * k + i]) * double(b[i * n + j]);
      c[r * n + j] = static_cast<float>(acc);
    }
  return c;
}

// Values spread over [-1, 1): their products round.
inline std::vector<float> uniform_values(std::size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pick(-1.0f, 1.0f);
  std::vector<float> v(count);
  for (float& x : v) x = pick(rng);
  return v;
}

// An output whose old contents must not show through.
inline std::vector<float> nan_filled(std::size_t count) {
  return std::vector<float>(count, std::numeric_limits<float>::quiet_NaN());
}

}  // namespace tarnix::testing
