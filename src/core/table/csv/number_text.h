// The number a CSV field stands for, under strict text rules:
//   [+|-] then exactly one of
//     INF | INFINITY | NAN (any letter case)
//     digits [. digits] with at least one digit, then optionally
//     e|E [+|-] digits
// and nothing else: no blanks, separators, underscores or hexadecimal forms.
// Decimals round correctly to the nearest single-precision value (ties to
// even, any number of digits); too large gives an infinity, too small a zero,
// each of the text's sign. A text that is not a number gives the quiet NaN
// 0x7FC00000, as the word NAN without a sign does.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

namespace tarnix::table::csv {

inline const float kUnreadable = std::bit_cast<float>(std::uint32_t{0x7FC00000});

// The value of the whole text.
float number_from_text(std::string_view text) noexcept;

// Reads a signed decimal number (no words) from the start of [first, last):
// stores it and returns the end of the number, or returns null when the text
// does not begin with one. The caller decides whether what follows is allowed.
const char* read_decimal_prefix(const char* first, const char* last, float& value) noexcept;

}  // namespace tarnix::table::csv
