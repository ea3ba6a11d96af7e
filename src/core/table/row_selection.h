// A contiguous range of a frame's rows.
#pragma once

#include <cstdint>
#include <optional>

#include "core/base/result.h"
#include "core/table/data_frame.h"

namespace tarnix::table {

// Rows start' .. end' - 1, where end' = min(end, row count) (absent: the row
// count) and start' = min(start, end') (absent: 0); out-of-range bounds are
// clamped, never refused. Values by the result-column rules (a Float32 range
// is one block copy), labels sliced, keys and names kept.
Result<DataFrame> iloc(const DataFrame& frame, std::optional<std::uint64_t> start, std::optional<std::uint64_t> end);

}  // namespace tarnix::table
