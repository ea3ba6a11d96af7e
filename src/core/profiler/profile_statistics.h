// Per-operation statistics of the profile records.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/profiler/profile_record.h"

namespace tarnix::profiler {

struct OperationStats {
  std::string operation;
  std::uint64_t count = 0;
  double total_time_ms = 0.0;
  double avg_time_ms = 0.0;
  double min_time_ms = 0.0;
  double max_time_ms = 0.0;
  std::string primary_backend;  // the most frequent; among equals the first seen
  double percent_total = 0.0;
};

struct ProfileSummary {
  std::vector<OperationStats> operations;  // in order of first appearance
  double total_time_ms = 0.0;
};

// The records selected by `context` (all of them when absent; else those whose
// own label is present and equal to it byte for byte), grouped by operation
// name. Sums run in list order from -0.0; an empty selection totals 0.0.
ProfileSummary summarise(std::span<const ProfileRecord> records, std::optional<std::string_view> context);

}  // namespace tarnix::profiler
