// UTC time as RFC 3339 text: "2026-12-12T17:10:29.123+00:00".
#pragma once

#include <cstdint>
#include <string>

namespace tarnix {

// `ns` nanoseconds since 1970-01-01T00:00:00 UTC. The fraction of a second is
// left out when it is 0, else written with 3, 6 or 9 digits: the fewest that
// hold it exactly.
std::string rfc3339_utc(std::int64_t ns);

}  // namespace tarnix
