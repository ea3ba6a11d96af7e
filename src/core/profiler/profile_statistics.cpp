/*
 * Builds the per-operation summary of profile records. summarise keeps the records that match the
 * context and keys them by operation name. The map holds each name's index in a vector of groups,
 * so groups stay in order of first appearance, and each record's duration goes to its group. Each
 * group adds up its count, total, minimum, maximum and a tally of backends. After the last record,
 * finish gives each group its average, its most frequent backend and its share of the overall
 * time.
 */
#include "core/profiler/profile_statistics.h"

#include <algorithm>
#include <unordered_map>

namespace tarnix::profiler {
namespace {

struct Group {
  OperationStats stats;
  std::vector<std::pair<std::string_view, std::uint64_t>> backends;  // first-seen order

  void add(const ProfileRecord& r, double ms) {
    // The first record sets min and max to its own duration, so std::min and std::max start from a
    // real value and not from 0.0. The total starts at -0.0, so a sum of -0.0 values stays -0.0.
    if (stats.count == 0) {
      stats.operation = r.operation;
      stats.total_time_ms = -0.0;
      stats.min_time_ms = stats.max_time_ms = ms;
    }
    ++stats.count;
    stats.total_time_ms += ms;
    stats.min_time_ms = std::min(stats.min_time_ms, ms);
    stats.max_time_ms = std::max(stats.max_time_ms, ms);
    // The search is linear, and the tally keeps backends in the order they first appear; finish
    // relies on that order to break ties.
    auto it = std::find_if(backends.begin(), backends.end(), [&](const auto& b) { return b.first == r.backend; });
    if (it == backends.end()) {
      backends.emplace_back(r.backend, 1);
    } else {
      ++it->second;
    }
  }

  OperationStats finish(double overall_ms) {
    stats.avg_time_ms = stats.total_time_ms / static_cast<double>(stats.count);
    // The tally is never empty here, because every group has had at least one add, and each add
    // inserts or increments an entry.
    const auto* best = &backends.front();
    for (const auto& b : backends) {
      // A strict > keeps the earliest of equal counts: a tally {cpu:2, gpu:2} gives cpu.
      if (b.second > best->second) best = &b;
    }
    stats.primary_backend = std::string(best->first);
    // When overall is 0, for example because every duration was 0, the percentage is 0 and no
    // division takes place.
    stats.percent_total = overall_ms > 0.0 ? stats.total_time_ms / overall_ms * 100.0 : 0.0;
    return std::move(stats);
  }
};

bool selected(const ProfileRecord& r, const std::optional<std::string_view>& context) {
  return !context || (r.context && *r.context == *context);
}

}  // namespace

ProfileSummary summarise(std::span<const ProfileRecord> records, std::optional<std::string_view> context) {
  std::vector<Group> groups;
  std::unordered_map<std::string_view, std::size_t> group_of;
  double overall = -0.0;
  for (const ProfileRecord& r : records) {
    if (!selected(r, context)) continue;
    const double ms = duration_ms(r);
    overall += ms;
    // A new name maps to groups.size(), which is the index of the group emplaced just below.
    auto [it, inserted] = group_of.try_emplace(r.operation, groups.size());
    if (inserted) groups.emplace_back();
    groups[it->second].add(r, ms);
  }

  ProfileSummary summary;
  // With no records selected, the result is the default summary with total 0.0, not the -0.0 that
  // the sum started from.
  if (groups.empty()) return summary;  // 0.0 total, no operations
  summary.total_time_ms = overall;
  summary.operations.reserve(groups.size());
  for (Group& g : groups) summary.operations.push_back(g.finish(overall));
  return summary;
}

}  // namespace tarnix::profiler
