/*
 * Checks that number_from_text gives the exact float bits expected for each field text. Comparing
 * bit patterns makes the sign of zero and the NaN sign count. Cases cover decimal forms, rounding
 * ties, overflow, underflow, subnormals, the words inf, infinity and nan in any case with a sign,
 * and texts that are not numbers. Every text that is not a number gives kNaN.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/table/csv/number_text.h"

namespace tarnix::table::csv {
namespace {

struct NumberCase {
  const char* text;
  std::uint32_t bits;
};

// Shown in the test's name.
void PrintTo(const NumberCase& c, std::ostream* os) {
  char bits[16];
  // 16 bytes hold "0x", eight hex digits and the terminator.
  std::snprintf(bits, sizeof bits, "0x%08X", static_cast<unsigned>(c.bits));
  *os << '"' << c.text << "\" -> " << bits;
}

class NumberText : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberText, GivesTheExactBits) {
  // Comparing floats would never match NaN and would make -0 equal 0, so the bits are compared
  // instead.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(number_from_text(GetParam().text)), GetParam().bits)
      << "'" << GetParam().text << "'";
}

// kNaN and kNegNaN differ only in the sign bit, which lets "-NAN" be seen to keep its sign.
constexpr std::uint32_t kNaN = 0x7FC00000, kNegNaN = 0xFFC00000, kInf = 0x7F800000, kNegInf = 0xFF800000;

// Past 2^24, floats are 2 apart. "16777217" ties between 16777216 and 16777218 and goes to the
// even 0x4B800000. "16777219" ties and goes to 16777220, 0x4B800002. "1.000000059604644775390625"
// is the exact halfway point above 1 and rounds to even 1, while one more nonzero digit far out
// tips it to 0x3F800001.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberText,
    testing::Values(
        // Decimal forms.
        NumberCase{"1", 0x3F800000}, NumberCase{"+.5", 0x3F000000}, NumberCase{"5.", 0x40A00000},
        NumberCase{"1e3", 0x447A0000}, NumberCase{"1E+3", 0x447A0000}, NumberCase{"-2.5e-1", 0xBE800000},
        NumberCase{"0.1", 0x3DCCCCCD}, NumberCase{"007", 0x40E00000}, NumberCase{"-0", 0x80000000},
        NumberCase{"-0.0e5", 0x80000000}, NumberCase{"16777217", 0x4B800000},
        // Ties to even past 2^24, and at many digits.
        NumberCase{"16777219", 0x4B800002}, NumberCase{"16777216", 0x4B800000}, NumberCase{"+5", 0x40A00000},
        NumberCase{"0.1234567891", 0x3DFCD6EA}, NumberCase{"1.00000000001", 0x3F800000},
        NumberCase{"9999999.5", 0x4B189680}, NumberCase{"-0.0", 0x80000000}, NumberCase{"0.000", 0}, NumberCase{"0.100000001490116119384765625", 0x3DCCCCCD},
        NumberCase{"1.00000005960464477539062500000000000000000000000001", 0x3F800001},
        NumberCase{"1.000000059604644775390625", 0x3F800000},
        // Range ends: overflow to an infinity, underflow to a signed zero, subnormals.
        NumberCase{"1e39", kInf}, NumberCase{"-1e39", kNegInf}, NumberCase{"3.4028235e38", 0x7F7FFFFF},
        NumberCase{"1e-50", 0}, NumberCase{"-1e-50", 0x80000000}, NumberCase{"1e-45", 1},
        NumberCase{"1e99999999999999999999", kInf},
        // Words, in any case, with a sign.
        NumberCase{"INF", kInf}, NumberCase{"-Infinity", kNegInf}, NumberCase{"+inf", kInf},
        NumberCase{"nan", kNaN}, NumberCase{"NaN", kNaN}, NumberCase{"-NAN", kNegNaN}, NumberCase{"+nan", kNaN},
        // Not numbers.
        NumberCase{"", kNaN}, NumberCase{"+", kNaN}, NumberCase{"-", kNaN}, NumberCase{".", kNaN},
        NumberCase{"1e", kNaN}, NumberCase{"1e+", kNaN}, NumberCase{"e5", kNaN}, NumberCase{" 1", kNaN},
        NumberCase{"1 ", kNaN}, NumberCase{"1,000", kNaN}, NumberCase{"1_000", kNaN}, NumberCase{"0x10", kNaN},
        NumberCase{"1a", kNaN}, NumberCase{"+-1", kNaN}, NumberCase{"--1", kNaN}, NumberCase{"inf1", kNaN},
        NumberCase{"infin", kNaN}, NumberCase{"nan(1)", kNaN}, NumberCase{"1.2.3", kNaN}, NumberCase{"1d5", kNaN},
        NumberCase{".e1", kNaN}, NumberCase{"\"1\"", kNaN}));

}  // namespace
}  // namespace tarnix::table::csv
