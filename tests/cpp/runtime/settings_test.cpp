/*
 * Tests the text helpers behind settings: strict UTF-8 validation, trimming of Unicode white
 * space, lowering for ASCII matching, and the environment wrappers. The environment test uses one
 * variable, unset at its start and end. Inside it, the order of writes decides each expected
 * result.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <string>

#include "core/runtime/settings.h"

namespace tarnix::settings {
namespace {

struct Utf8Case {
  std::string name;
  std::string text;
  bool valid;
};

// Shown in the test's name.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8 : public testing::TestWithParam<Utf8Case> {};

// The cases reject overlong forms, surrogates, values above the largest scalar, truncated
// sequences and five-byte leads. Valid two-, three- and four-byte forms pass.
TEST_P(Utf8, IsStrict) { EXPECT_EQ(is_valid_utf8(GetParam().text), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8,
    testing::Values(Utf8Case{"Empty", "", true}, Utf8Case{"Ascii", "OpenBLAS", true},
                    Utf8Case{"TwoByte", "\xC3\xA9", true}, Utf8Case{"Kelvin", "\xE2\x84\xAA", true},
                    Utf8Case{"FourByte", "\xF0\x9F\x98\x80", true}, Utf8Case{"MaxScalar", "\xF4\x8F\xBF\xBF", true},
                    Utf8Case{"LoneContinuation", "\x80", false}, Utf8Case{"Latin1", "caf\xE9", false},
                    Utf8Case{"OverlongSlash", "\xC0\xAF", false}, Utf8Case{"OverlongThreeByte", "\xE0\x80\xAF", false},
                    Utf8Case{"Surrogate", "\xED\xA0\x80", false}, Utf8Case{"AboveMax", "\xF4\x90\x80\x80", false},
                    Utf8Case{"Truncated", "\xE2\x84", false}, Utf8Case{"FiveByteLead", "\xF8\x88\x80\x80\x80", false}));

struct TrimCase {
  std::string name;
  std::string text;
  std::string trimmed;
};

// Shown in the test's name.
void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }

class Trim : public testing::TestWithParam<TrimCase> {};

// Non-breaking, ideographic, Ogham and separator spaces are trimmed along with the ASCII controls.
// The zero-width space is kept, and so is any space between the ends.
TEST_P(Trim, RemovesUnicodeWhiteSpaceAtBothEnds) { EXPECT_EQ(trim_white_space(GetParam().text), GetParam().trimmed); }

INSTANTIATE_TEST_SUITE_P(
    Texts, Trim,
    testing::Values(TrimCase{"Blanks", "  OpenBLAS ", "OpenBLAS"}, TrimCase{"Controls", "\t\n\v\f\rmkl\r\n", "mkl"},
                    TrimCase{"NextLineAndNbsp", "\xC2\x85\xC2\xA0mkl\xC2\xA0", "mkl"},
                    TrimCase{"IdeographicAndLineSeparator", "\xE3\x80\x80mkl\xE2\x80\xA8", "mkl"},
                    TrimCase{"EnQuadToHairSpace", "\xE2\x80\x80\xE2\x80\x8A" "a b\xE2\x80\xAF\xE2\x81\x9F", "a b"},
                    TrimCase{"OghamSpace", "\xE1\x9A\x80x", "x"},
                    TrimCase{"ZeroWidthSpaceIsNotWhiteSpace", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},
                    TrimCase{"InnerKept", " a  b ", "a  b"}, TrimCase{"OnlySpace", " \t\xC2\xA0", ""},
                    TrimCase{"Empty", "", ""}));

TEST(LowerForAsciiMatch, LowersAsciiAndTheKelvinSign) {
  EXPECT_EQ(lower_for_ascii_match("OpenBLAS"), "openblas");
  // The three-byte Kelvin sign lowers to a one-byte k, so the output can be shorter than the input
  // and "M\xE2\x84\xAAL" matches "mkl".
  EXPECT_EQ(lower_for_ascii_match("M\xE2\x84\xAAL"), "mkl");
  EXPECT_EQ(lower_for_ascii_match("\xC3\x89"), "\xC3\x89");  // other letters keep their bytes
}

TEST(Environment, WriteIfUnsetKeepsTextAndReplacesInvalidText) {
  ::unsetenv("TARNIX_SETTINGS_TEST");
  // The variable was unset, so the first call writes "4". The second call finds it set and leaves
  // it.
  set_env_var_if_unset("TARNIX_SETTINGS_TEST", "4");
  EXPECT_EQ(read_env("TARNIX_SETTINGS_TEST"), "4");
  set_env_var_if_unset("TARNIX_SETTINGS_TEST", "8");
  EXPECT_EQ(read_env("TARNIX_SETTINGS_TEST"), "4");

  // An empty value counts as set, so it is not replaced.
  ASSERT_TRUE(write_env("TARNIX_SETTINGS_TEST", ""));
  set_env_var_if_unset("TARNIX_SETTINGS_TEST", "8");
  EXPECT_EQ(read_env("TARNIX_SETTINGS_TEST"), "") << "the empty text is text";

  // A value that is not valid UTF-8 reads as nullopt from read_env_text, and set_env_var_if_unset
  // replaces it as if unset.
  ASSERT_TRUE(write_env("TARNIX_SETTINGS_TEST", "\xFF"));
  EXPECT_EQ(read_env_text("TARNIX_SETTINGS_TEST"), std::nullopt);
  set_env_var_if_unset("TARNIX_SETTINGS_TEST", "8");
  EXPECT_EQ(read_env("TARNIX_SETTINGS_TEST"), "8");
  ::unsetenv("TARNIX_SETTINGS_TEST");
}

TEST(Environment, RefusedWriteIsReportedNotFatal) {
  // A name containing '=' is refused, and write_env reports that by returning false.
  EXPECT_FALSE(write_env("BAD=NAME", "1"));
  // The test passes by returning: a refused write must not throw or abort.
  set_env_var_if_unset("", "1");  // refused by the system; ignored
}

}  // namespace
}  // namespace tarnix::settings
