// Operations that read one Float32 or Int32 column and return something new:
// the first or last values, the distinct values, and the count of each value.
// Elements are read in row-major order (the shape is otherwise ignored) and
// results are Float32 (Int32 values rounded to nearest single precision).
//
// Float32 values are told apart by bit pattern (0.0 and -0.0 differ, a NaN is
// one value per pattern), Int32 values as integers before any conversion,
// except that value_counts counts 0.0 and -0.0 together (see there).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/base/result.h"
#include "core/table/series.h"

namespace tarnix::table {

// The first min(n, count) values (n absent: 5) with their labels, under the
// column's name. TypeError "Unsupported DType for head" for element types
// other than Float32 and Int32; ValueError "Index length must match data
// length" when there are fewer labels than values kept.
Result<Series> series_head(const Series& column, std::optional<std::uint64_t> n);

// The last k = min(n, count) values (n absent: 5) with the labels from
// position start = count - k to the end of the label list: more than k when the
// column holds more labels than values, fewer (possibly none) when it holds
// fewer. TypeError "Unsupported DType for tail"; ValueError "Index length must
// match data length" when there are fewer than start labels.
Result<Series> series_tail(const Series& column, std::optional<std::uint64_t> n);

// Each distinct value once, in order of first occurrence, labelled "0" onward.
// TypeError "Unsupported DType for unique".
Result<Series> series_unique(const Series& column);

// Each distinct value with its count, in the counting table's hash order.
// 0.0 and -0.0 are counted as one value, keyed by the zero met first.
// TypeError "Unsupported DType for value_counts".
using ValueCounts = std::variant<std::vector<std::pair<float, std::uint64_t>>,
                                 std::vector<std::pair<std::int32_t, std::uint64_t>>>;
Result<ValueCounts> series_value_counts(const Series& column);

}  // namespace tarnix::table
