// Reshaping a long table into a wide one.
#pragma once

#include <string_view>

#include "core/base/result.h"
#include "core/table/data_frame.h"

namespace tarnix::table {

// One row per distinct key of the `index` column and one column per distinct
// key of the `columns` column (both in ascending key order, key_groups.h);
// cell (row key, column key) holds the `values` entry of the last row with
// that pair of keys, NaN where no row has it. The row keys are stored under
// the `index` text; each value column under its key's text: an Int32 key in
// decimal, a Float32 key in the shortest plain positional form ("2", "-0",
// "0.5", "NaN", "inf"). Labels "0" onward.
//
// KeyError "Column {name} not found" for the first missing name (index,
// columns, values); TypeError "pivot supports Float32 and Int32 columns" when
// the frame has rows and one of the three is of another element type;
// ValueError "Column length mismatch" when one holds fewer values than the
// frame has rows; ValueError "Duplicate column name '{name}' in result" when
// two result columns would share a name; MemoryError when the cells cannot
// be allocated.
Result<DataFrame> pivot(const DataFrame& frame, std::string_view index, std::string_view columns,
                        std::string_view values);

}  // namespace tarnix::table
