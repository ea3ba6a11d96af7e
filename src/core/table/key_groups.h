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

class KeyGroups {
 public:
  DType type = DType::Float32;
  std::vector<std::uint32_t> keys;   // in ascending order: each key's 32 bits
  std::vector<std::uint64_t> sizes;  // per key: how many elements hold it

  // The index of element p's key (p below the element count).
  std::uint32_t group(std::uint64_t p) const {
    return dense_ ? table_[static_cast<std::uint64_t>(std::int64_t{static_cast<std::int32_t>(bits_[p])} - low_)]
                  : group_of_[p];
  }

 private:
  friend Result<KeyGroups> group_keys(const CoreArray& column);
  friend class KeyGrouping;

  // Int32 keys of a short range: a table indexed by value - low, reading the
  // column's own elements (which outlive the groups: the column's array is
  // immutable and held by whoever holds the groups). Otherwise a list.
  bool dense_ = false;
  std::int64_t low_ = 0;
  const std::uint32_t* bits_ = nullptr;
  std::vector<std::uint32_t> table_;
  std::vector<std::uint32_t> group_of_;
};

// For a Float32 or Int32 array (others give no keys). The groups read the
// array's elements: it must outlive them.
Result<KeyGroups> group_keys(const CoreArray& column);

// A key as a single-precision value (Float32 keys bit for bit, Int32 keys
// rounded to nearest).
float key_value(DType type, std::uint32_t bits);

}  // namespace tarnix::table
