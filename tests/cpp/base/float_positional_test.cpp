/*
 * Checks format_f32_positional, which writes a float in plain positional notation and never
 * switches to an exponent. It runs as a value-parameterised suite where each PositionalCase pairs
 * a value with its exact expected text and supplies the generated test's name. The table covers
 * zeros of both signs, both ends of the float range, NaN and infinities, and exact ties.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>

#include "core/base/text/float_text.h"

namespace tarnix {
namespace {

struct PositionalCase {
  std::string name;
  float value;
  std::string text;
};

// Shown in the test's name.
void PrintTo(const PositionalCase& c, std::ostream* os) { *os << c.name; }

class FormatF32Positional : public ::testing::TestWithParam<PositionalCase> {};

TEST_P(FormatF32Positional, WritesPlainDigits) {
  EXPECT_EQ(format_f32_positional(GetParam().value), GetParam().text);
}

// Whole numbers carry no point, so 1.0f gives "1". Very large or tiny values are padded with zeros
// rather than changing form: denorm_min gives 45 places after the point. A NaN prints with no sign
// whatever its bits. An exact tie rounds away from zero, so -2854276.25 gives -2854276.3.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatF32Positional,
    ::testing::Values(PositionalCase{"Integral", 1.0f, "1"}, PositionalCase{"Half", 2.5f, "2.5"},
                      PositionalCase{"Tenth", 0.1f, "0.1"}, PositionalCase{"NegativeZero", -0.0f, "-0"},
                      PositionalCase{"Zero", 0.0f, "0"}, PositionalCase{"NegativeInteger", -3.0f, "-3"},
                      PositionalCase{"Large", 1e20f, "100000000000000000000"},
                      PositionalCase{"Small", 1e-7f, "0.0000001"},
                      PositionalCase{"Largest", std::numeric_limits<float>::max(),
                                     "340282350000000000000000000000000000000"},
                      PositionalCase{"Tiniest", std::numeric_limits<float>::denorm_min(),
                                     "0.000000000000000000000000000000000000000000001"},
                      PositionalCase{"NaN", std::numeric_limits<float>::quiet_NaN(), "NaN"},
                      PositionalCase{"NegativeNaN", std::bit_cast<float>(std::uint32_t{0xFFC00001u}), "NaN"},
                      PositionalCase{"Infinity", std::numeric_limits<float>::infinity(), "inf"},
                      PositionalCase{"NegativeInfinity", -std::numeric_limits<float>::infinity(), "-inf"},
                      PositionalCase{"TieAwayFromZero", -2854276.25f, "-2854276.3"},
                      PositionalCase{"TieAwayBelowOne", 0x1p-12f, "0.00024414063"}));

}  // namespace
}  // namespace tarnix
