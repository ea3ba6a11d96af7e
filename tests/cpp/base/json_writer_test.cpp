/*
 * Tests the JSON text helpers: append_json_number and append_json_string, which each append to a
 * caller's string, and JsonWriter, which builds an indented document from begin/end, key and value
 * calls and hands the text over with take(). Number and string cases run as parameterised tables
 * named by their case. The writer test drives one nested document through its calls in order.
 */
#include "core/base/text/json_writer.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <limits>
#include <string>

namespace tarnix {
namespace {

struct NumberCase {
  const char* name;
  double value;
  const char* text;
};

// Shown in the test's name.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class JsonNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(JsonNumber, ShortestRoundTripInPlainOrExponentForm) {
  std::string out;
  append_json_number(out, GetParam().value);
  EXPECT_EQ(out, GetParam().text);
}

// The table fixes the form boundaries: 1e-5 is still plain but 9.5e-6 is not, and 1e15 is plain
// but 1e16 is not. Integral values keep a trailing ".0". 0.1 + 0.2 shows the shortest digits that
// read back, not 0.3. Infinity and NaN both become null.
INSTANTIATE_TEST_SUITE_P(
    Values, JsonNumber,
    testing::Values(NumberCase{"Zero", 0.0, "0.0"}, NumberCase{"NegativeZero", -0.0, "-0.0"},
                    NumberCase{"OneMicrosecond", 0.001, "0.001"}, NumberCase{"Quarter", 0.25, "0.25"},
                    NumberCase{"Integral", 100.0, "100.0"}, NumberCase{"Negative", -2.5, "-2.5"},
                    NumberCase{"ShortestNotExact", 0.1 + 0.2, "0.30000000000000004"},
                    NumberCase{"SmallestPlain", 1e-5, "0.00001"}, NumberCase{"BelowPlain", 9.5e-6, "9.5e-6"},
                    NumberCase{"TenToMinusSeven", 1e-7, "1e-7"},
                    NumberCase{"LargestPlainExponent", 1e15, "1000000000000000.0"},
                    NumberCase{"PlainWithFraction", 123456789.125, "123456789.125"},
                    NumberCase{"TenToSixteen", 1e16, "1e16"}, NumberCase{"AboveSixteenDigits", 1.25e17, "1.25e17"},
                    NumberCase{"Largest", std::numeric_limits<double>::max(), "1.7976931348623157e308"},
                    NumberCase{"SmallestSubnormal", 5e-324, "5e-324"},
                    NumberCase{"Infinity", std::numeric_limits<double>::infinity(), "null"},
                    NumberCase{"NaN", std::nan(""), "null"}));

struct StringCase {
  const char* name;
  std::string text;
  std::string json;
};

// Shown in the test's name.
void PrintTo(const StringCase& c, std::ostream* os) { *os << c.name; }

class JsonString : public testing::TestWithParam<StringCase> {};

TEST_P(JsonString, EscapesQuotesBackslashesAndControlCharacters) {
  std::string out;
  append_json_string(out, GetParam().text);
  EXPECT_EQ(out, GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Values, JsonString,
    testing::Values(StringCase{"Plain", "warmup", "\"warmup\""}, StringCase{"Empty", "", "\"\""},
                    StringCase{"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
                    StringCase{"ShortEscapes", "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
                    StringCase{"EmbeddedNul", std::string("a\0b", 3), "\"a\\u0000b\""},
                    StringCase{"OtherControls", "\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
                    StringCase{"Utf8Unchanged", "\xc3\xa9\xe2\x82\xac/", "\"\xc3\xa9\xe2\x82\xac/\""}));

// Each nesting level indents two spaces, a key is followed by a colon and a space, and every
// member but the last ends with a comma. An empty object stays "{}" on one line, and the text ends
// at the closing brace with no newline. The integer call writes the full 64-bit maximum.
TEST(JsonWriter, IndentsNestedObjectsAndWritesEmptyOnesOnOneLine) {
  JsonWriter w;
  w.begin_object();
  w.key("a");
  w.begin_object();
  w.key("b");
  w.integer(18446744073709551615u);
  w.key("c");
  w.null();
  w.end_object();
  w.key("empty");
  w.begin_object();
  w.end_object();
  w.key("d");
  w.number(1.0);
  w.end_object();
  EXPECT_EQ(w.take(),
            "{\n"
            "  \"a\": {\n"
            "    \"b\": 18446744073709551615,\n"
            "    \"c\": null\n"
            "  },\n"
            "  \"empty\": {},\n"
            "  \"d\": 1.0\n"
            "}");
}

}  // namespace
}  // namespace tarnix
