#include <gtest/gtest.h>

#include <ostream>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "core/base/text/float_text.h"

namespace tarnix {
namespace {

float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t to_bits(float v) { return std::bit_cast<std::uint32_t>(v); }

struct FormatCase {
  float value;
  const char* text;
};

// Shown in the test's name.
void PrintTo(const FormatCase& c, std::ostream* os) {
  char bits[16];
  std::snprintf(bits, sizeof bits, "0x%08X", static_cast<unsigned>(to_bits(c.value)));
  *os << bits << " -> \"" << c.text << '"';
}

class FormatF32 : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatF32, WritesTheSystemsText) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(format_f32(c.value), c.text) << std::hexfloat << c.value;
}

constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, FormatF32,
    testing::Values(
        // Plain decimal, always with a digit after the point.
        FormatCase{1.0f, "1.0"}, FormatCase{0.5f, "0.5"}, FormatCase{-2.25f, "-2.25"}, FormatCase{100.0f, "100.0"},
        FormatCase{0.1f, "0.1"}, FormatCase{0.3f, "0.3"}, FormatCase{1.0f / 3.0f, "0.33333334"},
        FormatCase{123.456f, "123.456"}, FormatCase{0.0625f, "0.0625"}, FormatCase{16777216.0f, "16777216.0"},
        // Shortest digits, padded with zeros up to the point.
        FormatCase{123456789.0f, "123456790.0"}, FormatCase{1e10f, "10000000000.0"},
        FormatCase{1e15f, "1000000000000000.0"},
        // Exact ties between two shortest candidates go away from zero.
        FormatCase{19781.0625f, "19781.063"}, FormatCase{-2854276.25f, "-2854276.3"},
        FormatCase{16384.0625f, "16384.063"}, FormatCase{-16384.0625f, "-16384.063"},
        FormatCase{0x1p-12f, "0.00024414063"},  // a power of two: the gap below is half the gap above
        // Lower bound: the single-precision 0.0001 is the first plain value.
        FormatCase{0.0001f, "0.0001"}, FormatCase{-0.0001f, "-0.0001"},
        FormatCase{from_bits(0x38D1B716), "9.999999e-5"},  // the float just below 0.0001f
        FormatCase{from_bits(0x38D1B718), "0.000100000005"}, FormatCase{0.00012345f, "0.00012345"},
        // Upper bound: 1e16f (10000000272564224) is the first exponent value.
        FormatCase{from_bits(0x5A0E1BC9), "9999999000000000.0"},  // the float just below 1e16f
        FormatCase{1e16f, "1e16"}, FormatCase{-1e16f, "-1e16"}, FormatCase{from_bits(0x5A0E1BCB), "1.0000001e16"},
        // Exponent form: no plus sign, no padding, no point after a single digit.
        FormatCase{1e-5f, "1e-5"}, FormatCase{1.5e-5f, "1.5e-5"}, FormatCase{4.2e-7f, "4.2e-7"},
        FormatCase{1e-10f, "1e-10"}, FormatCase{7e22f, "7e22"}, FormatCase{1e38f, "1e38"},
        FormatCase{std::numeric_limits<float>::max(), "3.4028235e38"},
        FormatCase{-std::numeric_limits<float>::max(), "-3.4028235e38"},
        FormatCase{std::numeric_limits<float>::min(), "1.1754944e-38"},
        FormatCase{from_bits(0x007FFFFF), "1.1754942e-38"},  // the largest subnormal
        FormatCase{std::numeric_limits<float>::denorm_min(), "1e-45"}, FormatCase{from_bits(0x00000002), "3e-45"},
        FormatCase{-std::numeric_limits<float>::denorm_min(), "-1e-45"},
        // Zeros and the special values.
        FormatCase{0.0f, "0.0"}, FormatCase{-0.0f, "-0.0"}, FormatCase{kInf, "inf"}, FormatCase{-kInf, "-inf"},
        FormatCase{std::numeric_limits<float>::quiet_NaN(), "NaN"}, FormatCase{-std::numeric_limits<float>::quiet_NaN(), "NaN"},
        FormatCase{from_bits(0x7F800001), "NaN"}, FormatCase{from_bits(0xFFC01234), "NaN"}));

TEST(FormatF32, AppendAddsToWhatIsThere) {
  std::string out = "[";
  append_f32(out, 1.5f);
  out += ", ";
  append_f32(out, -1e-7f);
  EXPECT_EQ(out, "[1.5, -1e-7");
}

// ---- Sweep against independent checks --------------------------------------

// The shortest digit count, from the standard library.
int shortest_digit_count(float magnitude) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
  int count = 0;
  for (const char* p = text; p < written.ptr && *p != 'e'; ++p) count += (*p >= '0' && *p <= '9');
  return count;
}

// The significant digits and decimal exponent (of the first digit) of a text.
void split_digits(const std::string& text, std::string& digits, int& exponent) {
  digits.clear();
  const std::size_t e = text.find('e');
  const std::size_t start = text[0] == '-' ? 1 : 0;
  const std::string mantissa = text.substr(start, e == std::string::npos ? std::string::npos : e - start);
  int point = static_cast<int>(mantissa.find('.'));
  if (point < 0) point = static_cast<int>(mantissa.size());
  int first = -1;
  int position = 0;  // digits seen before the point
  for (std::size_t i = 0; i < mantissa.size(); ++i) {
    const char ch = mantissa[i];
    if (ch < '0' || ch > '9') continue;
    if (first < 0 && ch == '0') {
      ++position;
      continue;
    }
    if (first < 0) first = position;
    digits += ch;
    ++position;
  }
  // Drop the zeros that pad an integer up to the point or close a plain text.
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  exponent = (point - 1 - first) + (e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1));
}

// The exact decimal value of `magnitude` rounded to `count` significant digits,
// halves away from zero, from glibc's exact printf digits.
std::string digits_rounded_half_away(float magnitude, int count, int& exponent) {
  char text[256];
  std::snprintf(text, sizeof text, "%.*e", count + 20, static_cast<double>(magnitude));
  std::string all;
  const char* p = text;
  for (; *p != 'e'; ++p)
    if (*p != '.') all += *p;
  exponent = std::atoi(p + 1);
  // printf rounds its last digit; a carry could only reach the digit that
  // decides if the 20 digits after it were all nines.
  if (all.find_first_not_of('9', static_cast<std::size_t>(count) + 1) == std::string::npos) {
    std::snprintf(text, sizeof text, "%.130e", static_cast<double>(magnitude));  // every float digit
    all.clear();
    for (p = text; *p != 'e'; ++p)
      if (*p != '.') all += *p;
    exponent = std::atoi(p + 1);
  }
  std::string digits = all.substr(0, static_cast<std::size_t>(count));
  if (all[static_cast<std::size_t>(count)] >= '5') {
    int i = count - 1;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      digits.pop_back();
      digits.insert(digits.begin(), '1');
      ++exponent;
    } else {
      ++digits[static_cast<std::size_t>(i)];
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

// Every check a printed text must pass; returns a description of the first
// failure, or an empty string.
std::string check_text(float v) {
  const std::string text = format_f32(v);
  if (std::isnan(v)) return text == "NaN" ? "" : "NaN printed as " + text;
  const float back = std::strtof(text.c_str(), nullptr);
  if (to_bits(back) != to_bits(v)) return text + " reads back as another value";
  if (!std::isfinite(v) || v == 0.0f) return "";

  const float magnitude = std::fabs(v);
  const bool plain = magnitude >= 1e-4f && magnitude < 1e16f;
  const bool has_exponent = text.find('e') != std::string::npos;
  if (plain == has_exponent) return text + " has the wrong form";
  if (plain) {
    const std::size_t point = text.find('.');
    if (point == std::string::npos || point + 1 == text.size()) return text + " has no digit after the point";
  } else {
    if (text.find('+') != std::string::npos || text.find("e0") != std::string::npos ||
        text.find("e-0") != std::string::npos || text.find(".e") != std::string::npos ||
        text.find(".0e") != std::string::npos)
      return text + " has a malformed exponent form";
  }

  std::string digits;
  int exponent = 0;
  split_digits(text, digits, exponent);
  const int count = shortest_digit_count(magnitude);
  if (static_cast<int>(digits.size()) > count) return text + " is not the shortest";
  // The digits are the value rounded half away from zero to `count` digits,
  // unless those fail to read back (next to a power of two).
  int rounded_exponent = 0;
  const std::string rounded = digits_rounded_half_away(magnitude, count, rounded_exponent);
  char rounded_text[64];
  std::snprintf(rounded_text, sizeof rounded_text, "%se%d", rounded.c_str(),
                rounded_exponent - static_cast<int>(rounded.size()) + 1);
  const bool rounded_reads_back = to_bits(std::strtof(rounded_text, nullptr)) == to_bits(magnitude);
  if (rounded_reads_back && (digits != rounded || exponent != rounded_exponent))
    return text + " is not the closest shortest text " + rounded_text;
  return "";
}

std::vector<std::uint32_t> sweep_patterns() {
  std::vector<std::uint32_t> patterns;
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 4099) patterns.push_back(static_cast<std::uint32_t>(bits));
  // Every pattern near the form boundaries, the ends of the range and the
  // subnormals, with either sign.
  const std::uint32_t centres[] = {to_bits(1e-4f), to_bits(1e16f), 0x00000000u, 0x00800000u, 0x7F7FFFFFu,
                                   0x7F800000u, to_bits(1.0f), to_bits(0x1p-12f)};
  for (std::uint32_t centre : centres) {
    for (std::int64_t d = -2000; d <= 2000; ++d) {
      const std::int64_t bits = static_cast<std::int64_t>(centre) + d;
      if (bits < 0 || bits > 0x7FFFFFFF) continue;
      patterns.push_back(static_cast<std::uint32_t>(bits));
      patterns.push_back(static_cast<std::uint32_t>(bits) | 0x80000000u);
    }
  }
  // A stretch dense in exact ties: 16384 to 16400 in steps of 1/512.
  for (std::uint32_t bits = to_bits(16384.0f); bits < to_bits(16400.0f); ++bits) patterns.push_back(bits);
  return patterns;
}

TEST(FormatF32, SweepReadsBackShortestAndClosest) {
  int failures = 0;
  for (std::uint32_t bits : sweep_patterns()) {
    const std::string problem = check_text(from_bits(bits));
    if (!problem.empty()) {
      ADD_FAILURE() << std::hex << "0x" << bits << ": " << problem;
      if (++failures == 20) break;
    }
  }
}

}  // namespace
}  // namespace tarnix
