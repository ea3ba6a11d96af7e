/*
 * Builds the JSON profile report. get_profile_report summarises the records inside read_records,
 * then profile_report_json uses a JsonWriter to write the metadata, one object per operation keyed
 * by its name, and the totals. The metadata carries a fresh session id and the current time as RFC
 * 3339 UTC text.
 */
#include "core/profiler/profile_report.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "core/base/text/json_writer.h"
#include "core/base/text/rfc3339.h"
#include "core/profiler/profiler_state.h"
#include "core/profiler/session_id.h"

namespace tarnix::profiler {
namespace {

constexpr std::string_view kReportVersion = "3.0.0";

void write_operation(JsonWriter& w, const OperationStats& op) {
  // The operation name serves both as this object's key and as an entry inside it.
  w.key(op.operation);
  w.begin_object();
  w.entry("operation", op.operation);
  w.entry("count", op.count);
  w.entry("total_time_ms", op.total_time_ms);
  w.entry("avg_time_ms", op.avg_time_ms);
  w.entry("min_time_ms", op.min_time_ms);
  w.entry("max_time_ms", op.max_time_ms);
  w.entry("primary_backend", op.primary_backend);
  w.entry("percent_total", op.percent_total);
  w.end_object();
}

std::int64_t now_ns() {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Follows the same abort rule as now_us, but in nanoseconds, the unit the timestamp formatter
  // takes.
  if (ns < 0) {
    std::fputs("[tarnix] system time before Unix epoch\n", stderr);
    std::abort();
  }
  return ns;
}

}  // namespace

std::string profile_report_json(const ProfileSummary& summary, std::string_view session_id,
                                std::string_view timestamp, std::optional<std::string_view> context) {
  JsonWriter w;
  w.begin_object();
  w.key("metadata");
  w.begin_object();
  w.entry("session_id", session_id);
  w.entry("start_timestamp", timestamp);
  w.entry("version", kReportVersion);
  w.key("context");
  // An absent context is written as JSON null, while an empty context is written as the string "".
  if (context) {
    w.string(*context);
  } else {
    w.null();
  }
  w.end_object();
  w.key("operations");
  w.begin_object();
  for (const OperationStats& op : summary.operations) write_operation(w, op);
  w.end_object();
  w.entry("total_time_ms", summary.total_time_ms);
  // Counts summary entries, not records: for example, five add records and two sum records give 2.
  w.entry("operation_count", std::uint64_t{summary.operations.size()});
  w.end_object();
  return w.take();
}

Result<std::string> get_profile_report(std::optional<std::string> context) {
  std::optional<std::string_view> label;
  if (context) label = *context;
  // The summary is built inside the read_records callback. label is a view into context, which
  // outlives both calls.
  const ProfileSummary summary = read_records([&](auto records) { return summarise(records, label); });
  return profile_report_json(summary, new_session_id(), rfc3339_utc(now_ns()), label);
}

}  // namespace tarnix::profiler
