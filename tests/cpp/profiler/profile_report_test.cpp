/*
 * Tests summarise, which groups ProfileRecords by operation into per-operation statistics with an
 * optional context filter. Also tests profile_report_json, which renders such a summary with a
 * session id, a timestamp and a context into JSON of fixed layout. New session ids must be
 * version-4 UUID text. get_profile_report is checked against the live, cleared profiler state,
 * where only the id and timestamp vary.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "core/profiler/profile_report.h"
#include "core/profiler/profile_statistics.h"
#include "core/profiler/profiler_state.h"
#include "core/profiler/session_id.h"

namespace tarnix::profiler {
namespace {

// Size is fixed at 1; start and end are in microseconds, so 1000 to 1250 gives 0.25 ms.
ProfileRecord record(std::string op, std::string backend, std::uint64_t start, std::uint64_t end,
                     std::optional<std::string> context = std::nullopt) {
  return ProfileRecord{std::move(op), std::move(backend), std::move(context), 1, start, end};
}

TEST(ProfileReport, EmptyDocument) {
  // No records give an empty operations object and 0.0 totals, and an absent context is written as
  // JSON null.
  EXPECT_EQ(profile_report_json(summarise({}, std::nullopt), "id", "ts", std::nullopt),
            "{\n"
            "  \"metadata\": {\n"
            "    \"session_id\": \"id\",\n"
            "    \"start_timestamp\": \"ts\",\n"
            "    \"version\": \"3.0.0\",\n"
            "    \"context\": null\n"
            "  },\n"
            "  \"operations\": {},\n"
            "  \"total_time_ms\": 0.0,\n"
            "  \"operation_count\": 0\n"
            "}");
}

TEST(ProfileReport, OneOperation) {
  const std::vector<ProfileRecord> records{record("sum", "CPU", 1000, 1250, "warm")};
  // One operation holds all the time, so percent_total is 100.0; whole numbers still print with a
  // decimal point.
  EXPECT_EQ(profile_report_json(summarise(records, "warm"), "id", "ts", "warm"),
            "{\n"
            "  \"metadata\": {\n"
            "    \"session_id\": \"id\",\n"
            "    \"start_timestamp\": \"ts\",\n"
            "    \"version\": \"3.0.0\",\n"
            "    \"context\": \"warm\"\n"
            "  },\n"
            "  \"operations\": {\n"
            "    \"sum\": {\n"
            "      \"operation\": \"sum\",\n"
            "      \"count\": 1,\n"
            "      \"total_time_ms\": 0.25,\n"
            "      \"avg_time_ms\": 0.25,\n"
            "      \"min_time_ms\": 0.25,\n"
            "      \"max_time_ms\": 0.25,\n"
            "      \"primary_backend\": \"CPU\",\n"
            "      \"percent_total\": 100.0\n"
            "    }\n"
            "  },\n"
            "  \"total_time_ms\": 0.25,\n"
            "  \"operation_count\": 1\n"
            "}");
}

TEST(ProfileStatistics, GroupsByNameWithTotalsAveragesExtremesAndShares) {
  const std::vector<ProfileRecord> records{
      record("add", "CPU", 0, 1),     record("sum", "CPU", 0, 3000), record("add", "CUDA", 10, 12),
      record("add", "CPU", 5, 4),  // the clock went back: counts as 0
  };
  // Operations come out in order of first appearance, so add is at index 0 although sum appears
  // between its records.
  const ProfileSummary s = summarise(records, std::nullopt);
  ASSERT_EQ(s.operations.size(), 2u);
  // Exact equality on doubles holds only if the totals are added in record order.
  EXPECT_EQ(s.total_time_ms, 0.001 + 3.0 + 0.002 + 0.0);
  const OperationStats& add = s.operations[0];
  EXPECT_EQ(add.operation, "add");
  EXPECT_EQ(add.count, 3u);
  EXPECT_EQ(add.total_time_ms, 0.001 + 0.002 + 0.0);
  EXPECT_EQ(add.avg_time_ms, add.total_time_ms / 3.0);
  // The minimum is the clock-back record's 0; CPU is primary with 2 of the 3 records.
  EXPECT_EQ(add.min_time_ms, 0.0);
  EXPECT_EQ(add.max_time_ms, 0.002);
  EXPECT_EQ(add.primary_backend, "CPU");
  EXPECT_EQ(add.percent_total, add.total_time_ms / s.total_time_ms * 100.0);
  const OperationStats& sum = s.operations[1];
  EXPECT_EQ(sum.count, 1u);
  EXPECT_EQ(sum.total_time_ms, 3.0);
}

// Equal times and a clock that went back both give 0, and signbit rules out -0.0 in every derived
// value, including the 0/0 share.
TEST(ProfileStatistics, ZeroDurationsGivePositiveZerosEverywhere) {
  const std::vector<ProfileRecord> records{record("sum", "CPU", 7, 7), record("sum", "CPU", 9, 3)};
  const ProfileSummary s = summarise(records, std::nullopt);
  ASSERT_EQ(s.operations.size(), 1u);
  for (double v : {s.total_time_ms, s.operations[0].total_time_ms, s.operations[0].avg_time_ms,
                   s.operations[0].percent_total}) {
    EXPECT_EQ(v, 0.0);
    EXPECT_FALSE(std::signbit(v));
  }
}

struct FilterCase {
  const char* name;
  std::optional<std::string> context;
  std::vector<std::string> operations;  // selected, in order of first appearance
};

// Shown in the test's name.
void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class ProfileFilter : public testing::TestWithParam<FilterCase> {};

// Matching is whole and byte-exact: "warmer" is not "warm", an embedded NUL is part of the label,
// "" differs from no label, and no filter selects every record.
TEST_P(ProfileFilter, SelectsRecordsWhoseLabelMatchesByteForByte) {
  const std::vector<ProfileRecord> records{
      record("none", "CPU", 0, 1),
      record("warm", "CPU", 0, 1, "warm"),
      record("cold", "CPU", 0, 1, "cold"),
      record("empty", "CPU", 0, 1, ""),
      record("nul", "CPU", 0, 1, std::string("warm\0x", 6)),
      record("warm_prefix", "CPU", 0, 1, "warmer"),
  };
  // The view refers to GetParam()'s string, which lives through the summarise call.
  std::optional<std::string_view> label;
  if (GetParam().context) label = *GetParam().context;
  std::vector<std::string> names;
  for (const auto& op : summarise(records, label).operations) names.push_back(op.operation);
  EXPECT_EQ(names, GetParam().operations);
}

INSTANTIATE_TEST_SUITE_P(
    Contexts, ProfileFilter,
    testing::Values(FilterCase{"All", std::nullopt, {"none", "warm", "cold", "empty", "nul", "warm_prefix"}},
                    FilterCase{"Text", "warm", {"warm"}}, FilterCase{"Empty", "", {"empty"}},
                    FilterCase{"EmbeddedNul", std::string("warm\0x", 6), {"nul"}},
                    FilterCase{"Unknown", "hot", {}}));

TEST(ProfileStatistics, PrimaryBackendIsTheMostFrequent) {
  const std::vector<ProfileRecord> records{record("add", "CUDA", 0, 1), record("add", "CPU", 0, 1),
                                           record("add", "CPU", 0, 1)};
  // CUDA comes first but CPU appears twice, so the count decides, not the order.
  EXPECT_EQ(summarise(records, std::nullopt).operations[0].primary_backend, "CPU");
}

TEST(SessionId, IsALowerCaseVersionFourUuidAndNewEachTime) {
  // The third group starts with 4 and the fourth with 8, 9, a or b; only lower-case hex is
  // accepted.
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  const std::string a = new_session_id();
  const std::string b = new_session_id();
  EXPECT_TRUE(std::regex_match(a, form)) << a;
  EXPECT_NE(a, b);
}

TEST(ProfileReport, LiveReportCarriesIdTimestampAndLeavesRecordsAlone) {
  // Cleared first so the report has no operations.
  clear_profile();
  const auto report = get_profile_report(std::string("x\"y"));
  ASSERT_TRUE(report.ok());
  // The timestamp is UTC with 3, 6 or 9 fractional digits or none, and the quote in the context
  // must come out escaped as \".
  const std::regex form(
      "\\{\n  \"metadata\": \\{\n    \"session_id\": \"[0-9a-f-]{36}\",\n"
      "    \"start_timestamp\": \"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(\\.\\d{3}|\\.\\d{6}|\\.\\d{9})?\\+00:00\",\n"
      "    \"version\": \"3.0.0\",\n    \"context\": \"x\\\\\"y\"\n  \\},\n"
      "  \"operations\": \\{\\},\n  \"total_time_ms\": 0.0,\n  \"operation_count\": 0\n\\}");
  EXPECT_TRUE(std::regex_match(*report, form)) << *report;
}

}  // namespace
}  // namespace tarnix::profiler
