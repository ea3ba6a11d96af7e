// The profile report: the records summarised per operation as a JSON document.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/profiler/profile_statistics.h"

namespace tarnix::profiler {

// The report over the records selected by `context` (see summarise), with a new
// session id and the current UTC time. Changes nothing in the profiler.
Result<std::string> get_profile_report(std::optional<std::string> context);

// The document for a given summary; what get_profile_report writes.
std::string profile_report_json(const ProfileSummary& summary, std::string_view session_id,
                                std::string_view timestamp, std::optional<std::string_view> context);

}  // namespace tarnix::profiler
