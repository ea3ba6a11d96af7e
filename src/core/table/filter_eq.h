// The rows whose key equals a number.
#pragma once

#include <string_view>

#include "core/base/result.h"
#include "core/table/data_frame.h"

namespace tarnix::table {

// The rows, in row order, whose value in the key column equals `value`:
// Float32 keys by IEEE equality (NaN matches nothing, 0.0 matches -0.0);
// Int32 keys against `value` truncated toward zero and saturated to 32 bits
// (NaN as 0). Every column is gathered at those rows. KeyError "Column {name}
// not found"; TypeError "filter_eq supports Float32 and Int32 columns" for a
// key column of another element type.
Result<DataFrame> filter_eq(const DataFrame& frame, std::string_view key_name, float value);

}  // namespace tarnix::table
