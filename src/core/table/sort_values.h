// All rows of a frame, ordered by a key column.
#pragma once

#include <string_view>

#include "core/base/result.h"
#include "core/table/data_frame.h"

namespace tarnix::table {

// Every row, stably ordered by the key column: Float32 keys by IEEE `<` with
// every NaN after every number, Int32 keys as integers; tied rows keep their
// row order. Descending is the exact reverse of ascending (tied rows
// reversed). A key column of another element type leaves the rows in order
// (and the gather then refuses it unless the frame is empty). KeyError
// "Column {name} not found".
Result<DataFrame> sort_values(const DataFrame& frame, std::string_view key_name, bool ascending);

}  // namespace tarnix::table
