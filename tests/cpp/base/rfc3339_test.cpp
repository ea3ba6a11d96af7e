/*
 * Checks rfc3339_utc, which turns a signed count of nanoseconds since the Unix epoch into a UTC
 * timestamp ending in an explicit +00:00 offset, against a table of named cases.
 */
#include "core/base/text/rfc3339.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <string>

namespace tarnix {
namespace {

struct TimeCase {
  const char* name;
  std::int64_t ns;
  const char* text;
};

// Shown in the test's name.
void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

class Rfc3339 : public testing::TestWithParam<TimeCase> {};

TEST_P(Rfc3339, WritesTheFewestFractionDigitsOfThreeSixOrNine) {
  EXPECT_EQ(rfc3339_utc(GetParam().ns), GetParam().text);
}

constexpr std::int64_t kSecond = 1000000000;
// 2026-12-12T17:10:29 UTC
constexpr std::int64_t kMoment = 1797095429 * kSecond;

// A whole second has no fraction. Otherwise the fraction takes 3, 6 or 9 digits, the fewest that
// hold it: 120000000 ns gives ".120" and 1 ns gives ".000000001". The last two cases straddle
// 2000-02-29, one nanosecond before its start and one day after it.
INSTANTIATE_TEST_SUITE_P(
    Values, Rfc3339,
    testing::Values(TimeCase{"Epoch", 0, "1970-01-01T00:00:00+00:00"},
                    TimeCase{"WholeSecond", kMoment, "2026-12-12T17:10:29+00:00"},
                    TimeCase{"Milliseconds", kMoment + 120000000, "2026-12-12T17:10:29.120+00:00"},
                    TimeCase{"Microseconds", kMoment + 123456000, "2026-12-12T17:10:29.123456+00:00"},
                    TimeCase{"Nanoseconds", kMoment + 1, "2026-12-12T17:10:29.000000001+00:00"},
                    TimeCase{"EveOfLeapDay", 951782400 * kSecond - 1, "2000-02-28T23:59:59.999999999+00:00"},
                    TimeCase{"DayAfterLeapDay", 951782400 * kSecond + 86400 * kSecond, "2000-03-01T00:00:00+00:00"}));

}  // namespace
}  // namespace tarnix
