// Joining two frames on equal keys (a hash join).
#pragma once

#include <string_view>

#include "core/base/result.h"
#include "core/table/data_frame.h"

namespace tarnix::table {

// The pairs of left and right rows with equal keys, ordered by left row and,
// within it, by right row; with how == "left" also each unmatched left row
// once, its right values NaN. Float32 keys match by bit pattern (0.0 and -0.0
// differ, a NaN matches the same NaN), Int32 keys by value.
//
// Checks, in order: KeyError "Column {left_on} not found in left DataFrame",
// KeyError "Column {right_on} not found in right DataFrame", TypeError "Join
// columns must have the same dtype", ValueError "Only 'inner' and 'left' joins
// are supported", TypeError "Join columns must be Float32 or Int32", then
// ValueError "Duplicate column name '{name}' in result" when two result
// columns would share a key.
//
// The result holds every left column under its key, then every right column
// but the right key column under its key, or its key with "_y" when the left
// frame has a column of that key; each column's name is its source key; labels
// are "0" onward.
Result<DataFrame> join(const DataFrame& left, const DataFrame& right, std::string_view left_on,
                       std::string_view right_on, std::string_view how);

}  // namespace tarnix::table
