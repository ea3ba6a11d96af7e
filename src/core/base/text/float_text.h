// Single-precision number text, as every repr of the system writes it.
#pragma once

#include <string>

namespace tarnix {

// The shortest digits that read back as the same single-precision value (an
// exact tie between two shortest candidates goes to the one away from zero),
// written
//   - in plain decimal with at least one digit after the point ("1.0", "0.5",
//     "-2.25", "0.0001", "123456790.0") when the magnitude is at least 0.0001
//     and below 1e16, or the value is zero;
//   - otherwise as "d.ddde<exp>" with a lower-case e, no plus sign and no point
//     after a single digit ("1e16", "1.5e-5", "3.4028235e38", "1e-45").
// Zero is "0.0" or "-0.0"; the special values are "NaN" (any sign, any
// payload), "inf" and "-inf".
std::string format_f32(float v);

// The same shortest digits in plain positional notation at every magnitude:
// never an exponent, and no point when the value is integral ("1", "2.5",
// "0.0000001", "-0", "100000000000000000000"); "NaN", "inf" and "-inf".
std::string format_f32_positional(float v);

// Appends format_f32(v) to out.
void append_f32(std::string& out, float v);

}  // namespace tarnix
