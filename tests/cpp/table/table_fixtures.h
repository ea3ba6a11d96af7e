// Small columns for the table tests.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/table/series.h"

namespace tarnix::table::testing_support {

// Makes a zero-filled array of the given dtype and shape, then copies the raw bytes of values over
// its start. T sets only the byte width, so values must not hold more bytes than the array. An
// empty vector leaves the array zeroed, which builds zero-length arrays of any dtype.
template <typename T>
CoreArray array_of(DType dtype, const std::vector<T>& values, Shape shape) {
  auto made = core_array_zeros(std::move(shape), dtype);
  EXPECT_TRUE(made.ok());
  CoreArray array = std::move(made).value();
  if (!values.empty()) std::memcpy(array.bytes(), values.data(), values.size() * sizeof(T));
  return array;
}

// Labels are the default index 0 to n-1.
inline Series f32_series(std::string name, const std::vector<float>& values) {
  return Series(std::move(name), share(array_of(DType::Float32, values, Shape{values.size()})),
                default_index_labels(values.size()));
}

inline Series i32_series(std::string name, const std::vector<std::int32_t>& values) {
  return Series(std::move(name), share(array_of(DType::Int32, values, Shape{values.size()})),
                default_index_labels(values.size()));
}

// Reads the data as float whatever its dtype and returns each element's bit pattern, so
// comparisons tell -0.0 from 0.0 and one NaN from another.
inline std::vector<std::uint32_t> bits_of(const Series& s) {
  std::vector<std::uint32_t> out;
  for (float v : s.data().values<float>()) out.push_back(std::bit_cast<std::uint32_t>(v));
  return out;
}

// The same bit patterns for expected literals.
inline std::vector<std::uint32_t> bits(std::initializer_list<float> values) {
  std::vector<std::uint32_t> out;
  for (float v : values) out.push_back(std::bit_cast<std::uint32_t>(v));
  return out;
}

}  // namespace tarnix::table::testing_support
