/*
 * Tests series_head, series_tail, series_unique and series_value_counts on Float32 and Int32
 * columns built by the fixture helpers. Results are compared by bit pattern through bits_of and
 * bits, so signed zeros and differing NaNs count as different values wherever an operation keeps
 * them apart. Head and tail run from a table of cases that gives counts and expected labels, and
 * are then checked for their errors when the labels are too short. Unique and value_counts are
 * checked for first-occurrence order, Int32 conversion and zero-dimensional input, and other
 * element types must fail with a TypeError that names the operation.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/table/series_ops.h"
#include "table_fixtures.h"

namespace tarnix::table {
namespace {

using testing_support::array_of;
using testing_support::bits;
using testing_support::bits_of;
using testing_support::f32_series;
using testing_support::i32_series;

// Two NaNs with different bit patterns; Unique expects both to come through as separate entries.
const float kNaN = std::bit_cast<float>(0x7FC00000u);
const float kNegNaN = std::bit_cast<float>(0xFFC00000u);

// Gives the i-th value the letter 'a' + i as its label, so the expected labels of a result also
// say which positions it must hold.
Series lettered(std::vector<float> values) {
  Series s = f32_series("col", values);
  std::vector<std::string> letters;
  for (std::size_t i = 0; i < values.size(); ++i) letters.push_back(std::string(1, char('a' + i)));
  s.set_labels(Labels::texts(letters));
  return s;
}

// tail picks series_tail over series_head, n of nullopt asks for the default length, count is the
// column length and labels are the expected result labels in order.
struct EndsCase {
  const char* name;
  bool tail;
  std::optional<std::uint64_t> n;
  std::size_t count;
  std::vector<std::string> labels;
};

// Shown in the test's name.
void PrintTo(const EndsCase& c, std::ostream* os) { *os << c.name; }

class HeadTail : public testing::TestWithParam<EndsCase> {};

TEST_P(HeadTail, KeepsTheValuesAndTheirLabels) {
  const EndsCase& c = GetParam();
  std::vector<float> values(c.count);
  // Values run from 1 to count, so a value v belongs to the label 'a' + v - 1.
  for (std::size_t i = 0; i < c.count; ++i) values[i] = float(i + 1);
  const Series column = lettered(values);
  auto result = c.tail ? series_tail(column, c.n) : series_head(column, c.n);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->labels().to_texts(), c.labels);
  EXPECT_EQ(result->name(), "col");
  EXPECT_EQ(result->data().shape(), (Shape{c.labels.size()}));
  for (std::size_t i = 0; i < c.labels.size(); ++i) {
    // Recovers the expected value from the label letter, for example label "c" gives 'c' - 'a' + 1
    // = 3.
    EXPECT_EQ(result->data().values<float>()[i], float(c.labels[i][0] - 'a' + 1));
  }
}

// The default cases show a default of five rows, taken from the front or the back. head_short
// shows that a column shorter than the default returns all its rows. tail_huge shows that a count
// past the length clamps to the whole column instead of failing.
INSTANTIATE_TEST_SUITE_P(
    Table, HeadTail,
    testing::Values(EndsCase{"head_default", false, std::nullopt, 7, {"a", "b", "c", "d", "e"}},
                    EndsCase{"tail_default", true, std::nullopt, 7, {"c", "d", "e", "f", "g"}},
                    EndsCase{"head_short", false, std::nullopt, 3, {"a", "b", "c"}},
                    EndsCase{"head_two", false, 2, 7, {"a", "b"}}, EndsCase{"tail_two", true, 2, 7, {"f", "g"}},
                    EndsCase{"head_zero", false, 0, 7, {}}, EndsCase{"tail_zero", true, 0, 7, {}},
                    EndsCase{"tail_huge", true, std::numeric_limits<std::uint64_t>::max(), 3, {"a", "b", "c"}}));

// Int32 input comes back as Float32: 16777217 needs 25 significant bits, float has 24, so it
// rounds to 16777216. A zero-dimensional array counts as one element, so tail(5) returns it with
// its single label "0".
TEST(HeadTail, Int32IsRoundedAndZeroDimensionalCountsOne) {
  const auto head = series_head(i32_series("i", {16777217, -3}), std::nullopt);
  ASSERT_TRUE(head.ok());
  EXPECT_EQ(bits_of(*head), bits({16777216.0f, -3.0f}));
  const Series scalar("s", share(array_of<float>(DType::Float32, {2.5f}, Shape{})), default_index_labels(1));
  const auto one = series_tail(scalar, 5);
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(bits_of(*one), bits({2.5f}));
  EXPECT_EQ(one->labels().to_texts(), std::vector<std::string>{"0"});
}

TEST(HeadTail, TooFewLabelsIsAnErrorNotARead) {
  Series column = f32_series("s", {1, 2, 3});
  // Three values but only one label.
  column.set_labels(default_index_labels(1));
  // head(2) needs two labels; tail(1) needs the labels before position 2.
  for (bool tail : {false, true}) {
    const auto result = tail ? series_tail(column, 1) : series_head(column, 2);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "Index length must match data length");
  }
  // head(1) needs only label 0, which exists.
  EXPECT_TRUE(series_head(column, 1).ok());
}

// With five values and three labels, tail(2) starts at position 3, past every label, so it returns
// values with no labels; tail(3) starts at position 2 and gets only "c".
TEST(HeadTail, TailNeedsLabelsOnlyFromItsStart) {
  Series column = f32_series("s", {1, 2, 3, 4, 5});
  column.set_labels(Labels::texts({"a", "b", "c"}));
  const auto none = series_tail(column, 2);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(bits_of(*none), bits({4.0f, 5.0f}));
  EXPECT_TRUE(none->labels().to_texts().empty());
  const auto one = series_tail(column, 3);
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(one->labels().to_texts(), std::vector<std::string>{"c"});
}

// Tail takes every label from its start position to the end, so "d" and "e" are kept even though
// no values sit at their positions.
TEST(HeadTail, TailKeepsEveryLabelFromItsStart) {
  Series column = f32_series("s", {1, 2, 3});
  column.set_labels(Labels::texts({"a", "b", "c", "d", "e"}));
  const auto result = series_tail(column, 2);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->labels().to_texts(), (std::vector<std::string>{"b", "c", "d", "e"}));
}

// The type check runs before any length check, so even zero-length Float64, Int64 and Bool columns
// fail, each with a message naming the operation.
TEST(SeriesOps, OtherElementTypesAreRefusedEvenWhenEmpty) {
  for (DType dtype : {DType::Float64, DType::Int64, DType::Bool}) {
    // An empty char vector only serves to make a zero-length array of the chosen dtype.
    const Series column("s", share(array_of<char>(dtype, {}, Shape{0})), Labels());
    const std::pair<const char*, Error> results[] = {
        {"head", series_head(column, 1).error()},
        {"tail", series_tail(column, 1).error()},
        {"unique", series_unique(column).error()},
        {"value_counts", series_value_counts(column).error()},
    };
    for (const auto& [method, error] : results) {
      EXPECT_EQ(error.kind, ErrorKind::TypeError);
      EXPECT_EQ(error.message, std::string("Unsupported DType for ") + method);
    }
  }
}

// Unique keeps 0.0 and -0.0 apart, merges the repeated kNaN into one entry and keeps kNegNaN
// separate. The result gets fresh labels 0 to 4 and keeps the column name.
TEST(Unique, KeepsBitPatternsInFirstOccurrenceOrder) {
  const auto result = series_unique(f32_series("u", {1, kNaN, 1, 0.0f, -0.0f, kNaN, kNegNaN}));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(bits_of(*result), bits({1, kNaN, 0.0f, -0.0f, kNegNaN}));
  EXPECT_EQ(result->labels().to_texts(), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
  EXPECT_EQ(result->name(), "u");
}

// Int32 values are deduplicated as integers before conversion, so 16777216 and 16777217 stay two
// entries that both become 16777216.0f. A 2x2 array is flattened to four elements in storage
// order.
TEST(Unique, Int32IsDistinctBeforeRoundingAndShapesAreFlattened) {
  const auto ints = series_unique(i32_series("i", {16777216, 16777217, 16777216}));
  ASSERT_TRUE(ints.ok());
  EXPECT_EQ(bits_of(*ints), bits({16777216.0f, 16777216.0f}));
  const Series square("m", share(array_of<float>(DType::Float32, {4, 3, 2, 1}, Shape{2, 2})), default_index_labels(4));
  const auto flat = series_unique(square);
  ASSERT_TRUE(flat.ok());
  EXPECT_EQ(flat->data().shape(), Shape{4});
  EXPECT_EQ(bits_of(*flat), bits({4, 3, 2, 1}));
}

// For Int32 input the counts are in the variant's second alternative, keyed by the original
// integers. Entry order isn't asserted, so the entries are compared as a map.
TEST(ValueCounts, CountsInt32Values) {
  const auto counts = series_value_counts(i32_series("i", {3, 3, 7}));
  ASSERT_TRUE(counts.ok());
  const auto& entries = std::get<1>(*counts);
  const std::map<std::int32_t, std::uint64_t> got(entries.begin(), entries.end());
  EXPECT_EQ(got, (std::map<std::int32_t, std::uint64_t>{{3, 2}, {7, 1}}));
}

// Unlike unique, value_counts merges 0.0 and -0.0. The three zeros become one entry with count 3
// that keeps the sign of the first one met, and this is checked for both orders. The two kNaN
// copies count 2.
TEST(ValueCounts, BothZerosAreOneEntryUnderTheFirstMet) {
  for (const bool negative_first : {false, true}) {
    const float first = negative_first ? -0.0f : 0.0f;
    const auto counts = series_value_counts(f32_series("f", {5, first, -first, kNaN, kNaN, -first}));
    ASSERT_TRUE(counts.ok());
    const auto& entries = std::get<0>(*counts);
    ASSERT_EQ(entries.size(), 3u);
    for (const auto& [value, count] : entries) {
      if (value == 0.0f) {
        EXPECT_EQ(std::signbit(value), negative_first);
        EXPECT_EQ(count, 3u);
      } else if (std::isnan(value)) {
        EXPECT_EQ(count, 2u);
      } else {
        EXPECT_EQ(value, 5.0f);
        EXPECT_EQ(count, 1u);
      }
    }
  }
}

// An empty Float32 column yields an empty first alternative, and a zero-dimensional array counts
// as a single value.
TEST(ValueCounts, EmptyAndZeroDimensional) {
  const auto none = series_value_counts(f32_series("f", {}));
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(std::get<0>(*none).empty());
  const Series scalar("s", share(array_of<float>(DType::Float32, {2.5f}, Shape{})), default_index_labels(1));
  const auto one = series_value_counts(scalar);
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(std::get<0>(*one), (std::vector<std::pair<float, std::uint64_t>>{{2.5f, 1}}));
}

}  // namespace
}  // namespace tarnix::table
