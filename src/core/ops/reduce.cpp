#include "core/ops/reduce.h"

#include <bit>
#include <cmath>
#include <string>
#include <span>
#include <string_view>

#include "core/kernels/extremum/extremum.h"

namespace tarnix {
namespace {

// The Float32 elements, or TypeError "{name}() requires Float32".
Result<std::span<const float>> f32_elements(const CoreArray& self, std::string_view name) {
  if (self.dtype() != DType::Float32) return type_error(std::string(name) + "() requires Float32");
  return self.f32();
}

Error empty_input(std::string_view what) { return value_error(std::string(what) + " of empty array"); }

// acc = acc + x[i] from -0.0, in index order. Each add waits for the previous
// one: the order (and so every bit) is fixed.
float plain_sum(std::span<const float> x) {
  float acc = -0.0f;
  for (float v : x) acc = acc + v;
  return acc;
}

// As plain_sum, skipping NaN inputs: adding -0.0 in their place leaves every
// accumulator (+0.0 included) unchanged and keeps the loop free of branches.
float sum_without_nan(std::span<const float> x) {
  float acc = -0.0f;
  for (float v : x) acc = acc + (std::isnan(v) ? -0.0f : v);
  return acc;
}

// n rounded to single precision, the divisor of every mean.
float count_f32(std::uint64_t n) { return static_cast<float>(n); }

// Population variance of a non-empty run: the mean first, then the squared
// deviations summed in order, each step rounded to single precision.
float population_variance(std::span<const float> x) {
  const float divisor = count_f32(x.size());
  const float m = plain_sum(x) / divisor;
  float q = -0.0f;
  for (float v : x) {
    const float d = v - m;
    const float square = d * d;
    q = q + square;
  }
  return q / divisor;
}

template <typename Step>
Result<CoreArray> running_total(const CoreArray& self, std::string_view name, float start, Step step) {
  TARNIX_TRY(x, f32_elements(self, name));
  TARNIX_TRY(result, core_array_zeros(self.shape(), DType::Float32));
  float* out = result.f32().data();
  float acc = start;
  for (float v : x) *out++ = acc = step(acc, v);
  return result;
}

}  // namespace

Result<float> sum_method(const CoreArray& self) {
  TARNIX_TRY(x, f32_elements(self, "sum"));
  return plain_sum(x);
}

Result<float> mean_method(const CoreArray& self) {
  TARNIX_TRY(x, f32_elements(self, "mean"));
  if (x.empty()) return empty_input("mean");
  return plain_sum(x) / count_f32(x.size());
}

Result<float> prod_method(const CoreArray& self) {
  TARNIX_TRY(x, f32_elements(self, "prod"));
  float acc = 1.0f;
  for (float v : x) acc = acc * v;
  return acc;
}

Result<float> var_method(const CoreArray& self) {
  TARNIX_TRY(x, f32_elements(self, "var"));
  if (x.empty()) return empty_input("var");
  return population_variance(x);
}

Result<float> std_dev_method(const CoreArray& self) {
  TARNIX_TRY(x, f32_elements(self, "std_dev"));
  if (x.empty()) return empty_input("std");
  return std::sqrt(population_variance(x));
}

Result<CoreArray> cumsum_method(const CoreArray& self) {
  return running_total(self, "cumsum", 0.0f, [](float acc, float v) { return acc + v; });
}

Result<CoreArray> cumprod_method(const CoreArray& self) {
  return running_total(self, "cumprod", 1.0f, [](float acc, float v) { return acc * v; });
}

Result<float> nansum_method(const CoreArray& self) {
  TARNIX_TRY(x, f32_elements(self, "nansum"));
  return sum_without_nan(x);
}

Result<float> nanmean_method(const CoreArray& self) {
  TARNIX_TRY(x, f32_elements(self, "nanmean"));
  // The sum of the non-NaN values in order is exactly the NaN-skipping sum.
  float acc = -0.0f;
  std::uint64_t kept = 0;
  for (float v : x) {
    const bool keep = !std::isnan(v);
    acc = acc + (keep ? v : -0.0f);
    kept += keep;
  }
  if (kept == 0) return std::bit_cast<float>(std::uint32_t{0x7FC00000});
  return acc / count_f32(kept);
}

Result<float> nanmax_method(const CoreArray& self) {
  TARNIX_TRY(x, f32_elements(self, "nanmax"));
  return nanmax_f32(x);
}

Result<float> nanmin_method(const CoreArray& self) {
  TARNIX_TRY(x, f32_elements(self, "nanmin"));
  return nanmin_f32(x);
}

Result<std::uint64_t> argmin_method(const CoreArray& self) {
  TARNIX_TRY(x, f32_elements(self, "argmin"));
  if (self.ndim() == 0) return std::uint64_t{0};
  if (x.empty()) return empty_input("argmin");
  return argmin_f32(x);
}

Result<std::uint64_t> argmax_method(const CoreArray& self) {
  TARNIX_TRY(x, f32_elements(self, "argmax"));
  if (self.ndim() == 0) return std::uint64_t{0};
  if (x.empty()) return empty_input("argmax");
  return argmax_f32(x);
}

}  // namespace tarnix
