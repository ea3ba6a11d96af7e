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

// The same, first trying the common short form inline: at most 19 digits with
// an optional point and no exponent, whose digits as an integer m fit in 24
// bits and whose fraction has at most 10 digits. Then m and 10^k are exact
// single-precision values and one division (or none) rounds correctly.
inline const char* read_decimal_prefix_fast(const char* first, const char* last, float& value) noexcept {
  static constexpr float kPow10[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  const char* p = first;
  const bool negative = p != last && *p == '-';
  if (p != last && (*p == '-' || *p == '+')) ++p;
  std::uint64_t m = 0;
  const char* digits_start = p;
  while (p != last && static_cast<unsigned char>(*p - '0') <= 9) m = m * 10 + static_cast<unsigned char>(*p++ - '0');
  int digits = static_cast<int>(p - digits_start);
  int fraction = 0;
  if (p != last && *p == '.') {
    const char* fraction_start = ++p;
    while (p != last && static_cast<unsigned char>(*p - '0') <= 9) m = m * 10 + static_cast<unsigned char>(*p++ - '0');
    fraction = static_cast<int>(p - fraction_start);
    digits += fraction;
  }
  const bool exponent = p != last && (*p == 'e' || *p == 'E');
  if (digits == 0 || digits > 19 || exponent || m > (std::uint64_t{1} << 24) || fraction > 10) {
    return read_decimal_prefix(first, last, value);
  }
  float v = static_cast<float>(m);
  if (fraction > 0) v /= kPow10[fraction];
  value = negative ? -v : v;
  return p;
}

}  // namespace tarnix::table::csv
