// Grouping a frame's rows by the values of one Float32 or Int32 column, and
// the group sums and means.
//
// A GroupBy holds a snapshot of the frame (later changes to the frame do not
// reach it) and, for each position of the grouping column, the group it
// belongs to, the groups in ascending key order (key_groups.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/table/data_frame.h"
#include "core/table/key_groups.h"

namespace tarnix::table {

class GroupBy {
 public:
  // KeyError "Column {by} not found for groupby"; TypeError "Unsupported
  // grouping column dtype" for a grouping column that is neither Float32 nor
  // Int32.
  static Result<GroupBy> make(const DataFrame& frame, std::string by);

  // One row per group in key order: the keys under the grouping column's key,
  // and for every other column the sum (or the mean) of its values over the
  // group's rows. Sums start at +0.0 and add the rows in position order in
  // single precision; every value is first rounded to single precision
  // (Bool as 1.0 or 0.0). Each column is named by its key; labels "0"
  // onward. ValueError "Column length mismatch" when a column holds fewer
  // values than the grouping column.
  Result<DataFrame> sum() const;
  Result<DataFrame> mean() const;

  std::uint64_t group_count() const { return groups_.keys.size(); }

 private:
  Result<DataFrame> aggregate(bool mean) const;

  std::string by_;
  DataFrame frame_;
  KeyGroups groups_;  // the groups of the grouping column, in key order
};

}  // namespace tarnix::table
