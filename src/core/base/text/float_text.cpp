#include "core/base/text/float_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

#include <fast_float/fast_float.h>

namespace tarnix {
namespace {

// A positive finite value as d1.d2...dk x 10^exponent: at most 9 digits.
struct DecimalDigits {
  char digits[16];
  int count;
  int exponent;
};

// The shortest digits that read back as `magnitude` (positive, finite, non-zero),
// the closest such to the value, exact ties to even.
DecimalDigits shortest_digits_to_even(float magnitude) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
  // text is "d[.ddd]e(+|-)xx".
  DecimalDigits d{};
  const char* p = text;
  d.digits[d.count++] = *p++;
  if (*p == '.') {
    ++p;
    while (*p != 'e') d.digits[d.count++] = *p++;
  }
  ++p;  // 'e'
  const bool negative_exponent = *p++ == '-';
  int exponent = 0;
  for (; p < written.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  d.exponent = negative_exponent ? -exponent : exponent;
  return d;
}

std::uint64_t digits_value(const DecimalDigits& d) {
  std::uint64_t value = 0;
  for (int i = 0; i < d.count; ++i) value = value * 10 + static_cast<std::uint64_t>(d.digits[i] - '0');
  return value;
}

std::uint64_t power_of_five(int n) {
  std::uint64_t p = 1;
  while (n-- > 0) p *= 5;
  return p;
}

// Whether magnitude == (digits + 1/2) x 10^q exactly, q being the weight of the
// last digit: the value lies halfway between the digits and the next k-digit
// decimal up.
bool is_halfway_above(float magnitude, const DecimalDigits& d) {
  // magnitude = m x 2^e with m odd.
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
  const std::uint32_t biased = bits >> 23;
  std::uint64_t m = bits & 0x7FFFFFu;
  int e = -149;
  if (biased != 0) {
    m |= 0x800000u;
    e = static_cast<int>(biased) - 150;
  }
  const int zeros = std::countr_zero(m);
  m >>= zeros;
  e += zeros;

  // 2 m 2^e == c 2^q 5^q with c = 2 digits + 1 odd: the powers of two must
  // cancel (e + 1 == q) and m 5^-q == c (q < 0) or m == c 5^q (q >= 0).
  const int q = d.exponent - (d.count - 1);
  if (e + 1 != q) return false;
  const std::uint64_t c = 2 * digits_value(d) + 1;  // below 2^31
  if (q >= 0) {
    if (q > 10) return false;  // c 5^q > 2^24 > m
    return m == c * power_of_five(q);
  }
  if (-q > 13) return false;  // m 5^-q >= 5^14 > c
  return m * power_of_five(-q) == c;
}

// Adds one unit in the last digit; false when that carries into a new digit.
bool increment_last_digit(DecimalDigits& d) {
  for (int i = d.count - 1; i >= 0; --i) {
    if (d.digits[i] != '9') {
      ++d.digits[i];
      return true;
    }
    d.digits[i] = '0';
  }
  return false;
}

bool reads_back_as(const DecimalDigits& d, float magnitude) {
  char text[32];
  char* p = text;
  for (int i = 0; i < d.count; ++i) *p++ = d.digits[i];
  *p++ = 'e';
  p = std::to_chars(p, text + sizeof text, d.exponent - (d.count - 1)).ptr;
  float parsed = 0.0f;
  const auto result = fast_float::from_chars(text, p, parsed);
  return result.ec == std::errc{} && std::bit_cast<std::uint32_t>(parsed) == std::bit_cast<std::uint32_t>(magnitude);
}

// The shortest digits that read back as `magnitude`, the closest such to the
// value, exact ties away from zero.
DecimalDigits shortest_digits(float magnitude) {
  DecimalDigits d = shortest_digits_to_even(magnitude);
  // On an exact tie to_chars keeps the even candidate; when that is the lower
  // one, the upper one is at the same distance and is taken if it reads back
  // (next to a power of two the gap below is half the gap above, so only one
  // of the two may read back).
  if (is_halfway_above(magnitude, d)) {
    DecimalDigits up = d;
    if (increment_last_digit(up) && reads_back_as(up, magnitude)) return up;
  }
  return d;
}

// Plain decimal; an integral value ends in ".0" when `point_zero`.
void append_plain(std::string& out, const DecimalDigits& d, bool point_zero = true) {
  if (d.exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out.append(d.digits, static_cast<std::size_t>(d.count));
    return;
  }
  const int integer_digits = d.exponent + 1;
  if (d.count <= integer_digits) {
    out.append(d.digits, static_cast<std::size_t>(d.count));
    out.append(static_cast<std::size_t>(integer_digits - d.count), '0');
    if (point_zero) out += ".0";
    return;
  }
  out.append(d.digits, static_cast<std::size_t>(integer_digits));
  out += '.';
  out.append(d.digits + integer_digits, static_cast<std::size_t>(d.count - integer_digits));
}

void append_exponent(std::string& out, const DecimalDigits& d) {
  out += d.digits[0];
  if (d.count > 1) {
    out += '.';
    out.append(d.digits + 1, static_cast<std::size_t>(d.count - 1));
  }
  out += 'e';
  char text[8];
  const auto written = std::to_chars(text, text + sizeof text, d.exponent);
  out.append(text, written.ptr);
}

}  // namespace

void append_f32(std::string& out, float v) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::signbit(v)) out += '-';
  const float magnitude = std::fabs(v);
  if (std::isinf(magnitude)) {
    out += "inf";
    return;
  }
  if (magnitude == 0.0f) {
    out += "0.0";
    return;
  }
  const DecimalDigits d = shortest_digits(magnitude);
  // The bounds are the single-precision values 1e-4f and 1e16f: 0.0001f itself
  // (slightly below 10^-4) is plain "0.0001", and 1e16f (slightly above 10^16,
  // with no float between 10^16 and it) is "1e16".
  if (magnitude >= 1e-4f && magnitude < 1e16f) {
    append_plain(out, d);
  } else {
    append_exponent(out, d);
  }
}

std::string format_f32_positional(float v) {
  if (std::isnan(v)) return "NaN";
  std::string out;
  if (std::signbit(v)) out += '-';
  const float magnitude = std::fabs(v);
  if (std::isinf(magnitude)) {
    out += "inf";
  } else if (magnitude == 0.0f) {
    out += '0';
  } else {
    append_plain(out, shortest_digits(magnitude), false);
  }
  return out;
}

std::string format_f32(float v) {
  std::string out;
  append_f32(out, v);
  return out;
}

}  // namespace tarnix
