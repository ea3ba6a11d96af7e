// The distinct keys of a Float32 or Int32 column, in ascending order, and the
// key of every element, found by hashing (a table indexed by value for Int32
// keys that span a short range); only the distinct keys are sorted.
//
// Float32 keys are told apart by bit pattern (0.0 and -0.0 are two keys, each
// NaN pattern one) and ordered by IEEE `<` with NaN keys last; keys that
// compare equal (0.0 and -0.0) keep the order of their first occurrence.
// Int32 keys are ordered as integers.
#pragma once

#include <cstdint>
#include <vector>

#include "core/array/core_array.h"
#include "core/base/result.h"

namespace tarnix::table {

struct KeyGroups {
  DType type = DType::Float32;
  std::vector<std::uint32_t> keys;      // in ascending order: each key's 32 bits
  std::vector<std::uint64_t> sizes;     // per key: how many elements hold it
  std::vector<std::uint32_t> group_of;  // per element: the index of its key
};

// For a Float32 or Int32 array (others give no keys).
Result<KeyGroups> group_keys(const CoreArray& column);

// A key as a single-precision value (Float32 keys bit for bit, Int32 keys
// rounded to nearest).
float key_value(DType type, std::uint32_t bits);

}  // namespace tarnix::table
