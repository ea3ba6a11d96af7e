// Reading a column's values as single precision: the table layer computes on
// Float32 and Int32 columns, and every array it returns is Float32. Float32
// values are copied bit for bit (NaN payloads, the sign of zero); Int32 values
// are rounded to the nearest single-precision number, ties to even (exact up
// to magnitude 2^24).
#pragma once

#include <cstdint>
#include <span>

#include "core/array/core_array.h"

namespace tarnix::table {

inline bool is_f32_or_i32(DType dtype) { return dtype == DType::Float32 || dtype == DType::Int32; }

// Elements begin .. end - 1 of a Float32 or Int32 array (end <= element
// count), converted into out[0 .. end - begin). A Float32 range is one block copy.
void copy_as_f32(const CoreArray& data, std::uint64_t begin, std::uint64_t end, float* out);

// Elements at the positions (each < element count) of a Float32 or Int32
// array, converted into out[0 .. positions.size()).
void gather_as_f32(const CoreArray& data, std::span<const std::uint64_t> positions, float* out);

}  // namespace tarnix::table
