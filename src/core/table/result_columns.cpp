/*
 * Builds the Float32 result columns of the frame-building operations by copying a column's values
 * at given row positions. gather_values writes each value through result_values and puts NaN at
 * kNoRow positions. gather_rows first uses rows_addressed to find the highest row any position
 * needs and checks every column against it, so a too-short column is refused before anything is
 * allocated. It then gathers each column's values and labels, and RangeLabelsGather lets columns
 * whose range labels share a start and size reuse one gathered label set.
 */
#include "core/table/result_columns.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/runtime/pool.h"

namespace tarnix::table {
namespace {

// Size of each piece of the positions handed to pool::parallel_for: 65,536 positions.
constexpr std::size_t kGatherGrain = 1 << 16;

// Gathers labels at the positions. Columns usually share their labels (the
// default "0" to "n-1"): equal ranges are gathered once and then shared.
class RangeLabelsGather {
 public:
  // The positions are only viewed, not copied, so they must outlive this object and every gather
  // call made on it.
  explicit RangeLabelsGather(std::span<const std::uint64_t> positions) : positions_(positions) {}

  Labels gather(const Labels& labels) {
    // Text labels and empty ranges are gathered anew on each call; the empty check must come first
    // because number(0) needs a label to read.
    if (labels.kind() != Labels::Kind::Range || labels.empty()) return labels.gather(positions_);
    const std::uint64_t first = labels.number(0);
    // A single cached entry: a range with a different start or size replaces it, so columns with
    // alternating ranges are gathered again each time.
    if (!done_ || first != first_ || labels.size() != size_) {
      gathered_ = labels.gather(positions_);
      done_ = true;
      first_ = first;
      size_ = labels.size();
    }
    return gathered_;
  }

 private:
  std::span<const std::uint64_t> positions_;
  Labels gathered_;
  bool done_ = false;
  std::uint64_t first_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace

float missing_value() { return std::bit_cast<float>(std::uint32_t{0x7FC00000u}); }

Result<SharedArray> gather_values(const Series& column, std::span<const std::uint64_t> positions) {
  const CoreArray& data = column.data();
  return result_values(data.dtype(), positions.size(), [&](float* out) {
    const float nan = missing_value();
    auto gather = [&](const auto* in) {
      // Large gathers are memory-bound: pieces of the positions run on the pool.
      pool::parallel_for(positions.size(), kGatherGrain, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          const std::uint64_t p = positions[i];
          // p must be below the column's element count; gather_rows ensures this through
          // require_rows. For example, positions {2, kNoRow} over values {5, 6, 7} give {7, NaN}.
          out[i] = p == kNoRow ? nan : static_cast<float>(in[p]);
        }
      });
    };
    if (data.dtype() == DType::Float32) {
      gather(data.values<float>().data());
    } else {
      gather(data.values<std::int32_t>().data());
    }
  });
}

// Example: positions {3, kNoRow, 7} need 8 rows; an empty span or one holding only kNoRow needs 0.
// p + 1 cannot overflow because p is never the maximum value, which is kNoRow.
std::uint64_t rows_addressed(std::span<const std::uint64_t> positions) {
  std::uint64_t needed = 0;
  for (const std::uint64_t p : positions) {
    if (p != kNoRow && p >= needed) needed = p + 1;
  }
  return needed;
}

Error duplicate_column(std::string_view name) {
  return value_error("Duplicate column name '" + std::string(name) + "' in result");
}

Result<DataFrame> gather_rows(const DataFrame& frame, std::span<const std::uint64_t> positions) {
  const std::uint64_t needed = rows_addressed(positions);
  // Every column is checked in a first pass, so a failure returns before any result array is
  // allocated.
  for (const auto& [key, column] : frame.columns()) {
    if (auto ok = require_rows(column, needed); !ok) return ok.take_error();
  }
  DataFrame result;
  RangeLabelsGather labels(positions);
  for (const auto& [key, column] : frame.columns()) {
    TARNIX_TRY(values, gather_values(column, positions));
    result.store(key, Series(column.name(), std::move(values), labels.gather(column.labels())));
  }
  // The row count is the number of positions even when the frame has no columns.
  result.set_row_count(positions.size());
  return result;
}

}  // namespace tarnix::table
