/*
 * Formats nanoseconds since the Unix epoch as a UTC RFC 3339 timestamp with a "+00:00" offset. The
 * fraction is trimmed to 3, 6 or 9 digits.
 */
#include "core/base/text/rfc3339.h"

#include <chrono>
#include <cstdio>

namespace tarnix {

std::string rfc3339_utc(std::int64_t ns) {
  using namespace std::chrono;
  const sys_time<nanoseconds> t{nanoseconds(ns)};
  // Using floor rather than truncation places a negative count on the day before, with a
  // non-negative time of day: -1 ns gives 1969-12-31T23:59:59.999999999.
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  const hh_mm_ss<nanoseconds> time{t - day};
  const auto fraction = static_cast<long long>(time.subseconds().count());

  char text[64];
  int n = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                        static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                        static_cast<int>(time.seconds().count()));
  if (fraction != 0) {
    // The shortest of three widths that loses nothing is used: 500000000 ns gives ".500", and
    // 1500000 ns gives ".001500".
    if (fraction % 1000000 == 0) {
      n += std::snprintf(text + n, sizeof text - n, ".%03lld", fraction / 1000000);
    } else if (fraction % 1000 == 0) {
      n += std::snprintf(text + n, sizeof text - n, ".%06lld", fraction / 1000);
    } else {
      n += std::snprintf(text + n, sizeof text - n, ".%09lld", fraction);
    }
  }
  std::string out(text, static_cast<std::size_t>(n));
  out += "+00:00";
  return out;
}

}  // namespace tarnix
