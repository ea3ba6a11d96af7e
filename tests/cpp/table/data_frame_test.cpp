/*
 * Tests DataFrame through its public calls. The first insert fixes the row count, and later
 * columns of another length are refused. Drop removes keys but keeps the row count until the next
 * insert. Rename moves columns all together or not at all. Copies iterate in the source's order.
 * The file also checks require_rows, which refuses a column whose values or labels are shorter
 * than the rows asked for.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/table/data_frame.h"
#include "table_fixtures.h"

namespace tarnix::table {
namespace {

using testing_support::f32_series;

// Collects the keys into a set, so tests compare membership without depending on iteration order.
std::set<std::string> keys(const DataFrame& frame) {
  std::set<std::string> out;
  for (const auto& [key, column] : frame.columns()) out.insert(key);
  return out;
}

// key -> the stored Series' own name
std::vector<std::pair<std::string, std::string>> names(const DataFrame& frame) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [key, column] : frame.columns()) out.emplace_back(key, column.name());
  // Sorting makes the comparison independent of the frame's column iteration order.
  std::sort(out.begin(), out.end());
  return out;
}

// Builds columns a=[1,2], b=[3,4] and c=[5,6], each Series named after its key. It uses EXPECT
// rather than ASSERT because gtest's ASSERT macros only work in functions returning void.
DataFrame frame_abc() {
  DataFrame frame;
  EXPECT_TRUE(frame.insert("a", f32_series("a", {1, 2})).ok());
  EXPECT_TRUE(frame.insert("b", f32_series("b", {3, 4})).ok());
  EXPECT_TRUE(frame.insert("c", f32_series("c", {5, 6})).ok());
  return frame;
}

// The key and the stored Series' name can differ: key "x" holds a Series named "other", and find
// returns it under that name.
TEST(DataFrame, FirstInsertSetsTheRowCountAndLaterOnesMustMatch) {
  DataFrame frame;
  EXPECT_EQ(frame.repr(), "DataFrame(rows=0, cols=0)");
  ASSERT_TRUE(frame.insert("x", f32_series("other", {1, 2, 3})).ok());
  EXPECT_EQ(frame.row_count(), 3u);
  // A 2-row column against the 3 rows set by the first insert is refused with ValueError.
  const auto refused = frame.insert("y", f32_series("y", {1, 2}));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::ValueError);
  EXPECT_EQ(refused.error().message, "Column length mismatch");
  // Also under an existing key.
  EXPECT_FALSE(frame.insert("x", f32_series("x", {1})).ok());
  // After both refusals the frame still has 3 rows and 1 column, so a refused insert leaves
  // nothing behind.
  EXPECT_EQ(frame.repr(), "DataFrame(rows=3, cols=1)");
  EXPECT_EQ(frame.find("x")->name(), "other");
}

TEST(DataFrame, AfterDroppingEverythingTheNextInsertSetsTheRowCount) {
  DataFrame frame = frame_abc();
  // The list holds a missing key and a duplicate "a"; drop returns no status and removes all three
  // real columns anyway.
  const std::vector<std::string> all{"a", "b", "c", "missing", "a"};
  frame.drop(all);
  // Dropping every column does not reset the row count.
  EXPECT_EQ(frame.row_count(), 2u);
  EXPECT_TRUE(frame.columns().empty());
  // With no columns left, a 0-row series is accepted and resets the row count to 0.
  ASSERT_TRUE(frame.insert("z", f32_series("z", {})).ok());
  EXPECT_EQ(frame.row_count(), 0u);
}

TEST(DataFrame, GetColumnReportsTheMissingName) {
  const DataFrame frame = frame_abc();
  // Lookup is case-sensitive, so "A" does not find "a", and the message embeds the name that was
  // asked for.
  const auto missing = frame.get_column("A");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ErrorKind::KeyError);
  EXPECT_EQ(missing.error().message, "Column A not found");
}

// Pairs are old-to-new names passed to one rename call; expected lists key and Series name pairs,
// sorted the way names() returns them.
struct RenameCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> pairs;
  std::vector<std::pair<std::string, std::string>> expected;  // key -> Series name, sorted
};

// Shown in the test's name.
void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }

class Rename : public testing::TestWithParam<RenameCase> {};

TEST_P(Rename, MovesColumnsUnderTheirNewNames) {
  DataFrame frame = frame_abc();
  ASSERT_TRUE(frame.rename(GetParam().pairs).ok());
  // Rename also sets each moved Series' own name to its new key, so "plain" expects the pair x/x.
  EXPECT_EQ(names(frame), GetParam().expected);
  EXPECT_EQ(frame.row_count(), 2u);
}

// In swap and rotate, every old column is read before any is written, so keys and names end up
// matching. onto_unrenamed replaces b and removes a. to_itself and empty leave all three as they
// were.
INSTANTIATE_TEST_SUITE_P(
    Table, Rename,
    testing::Values(RenameCase{"empty", {}, {{"a", "a"}, {"b", "b"}, {"c", "c"}}},
                    RenameCase{"plain", {{"a", "x"}}, {{"b", "b"}, {"c", "c"}, {"x", "x"}}},
                    RenameCase{"swap", {{"a", "b"}, {"b", "a"}}, {{"a", "a"}, {"b", "b"}, {"c", "c"}}},
                    RenameCase{"rotate", {{"a", "b"}, {"b", "c"}, {"c", "a"}}, {{"a", "a"}, {"b", "b"}, {"c", "c"}}},
                    RenameCase{"onto_unrenamed", {{"a", "b"}}, {{"b", "b"}, {"c", "c"}}},
                    RenameCase{"to_itself", {{"a", "a"}}, {{"a", "a"}, {"b", "b"}, {"c", "c"}}}));

// Names alone cannot tell a swap from a no-op. The first values, 3 under a and 1 under b, show the
// data really moved.
TEST(DataFrame, SwapExchangesTheValues) {
  DataFrame frame = frame_abc();
  const std::vector<std::pair<std::string, std::string>> swap{{"a", "b"}, {"b", "a"}};
  ASSERT_TRUE(frame.rename(swap).ok());
  EXPECT_EQ(frame.find("a")->data().values<float>()[0], 3.0f);
  EXPECT_EQ(frame.find("b")->data().values<float>()[0], 1.0f);
}

TEST(DataFrame, TwoOldNamesOntoOneLeaveOneOfThem) {
  DataFrame frame = frame_abc();
  const std::vector<std::pair<std::string, std::string>> merge{{"a", "x"}, {"b", "x"}};
  ASSERT_TRUE(frame.rename(merge).ok());
  EXPECT_EQ(keys(frame), (std::set<std::string>{"c", "x"}));
  const float first = frame.find("x")->data().values<float>()[0];
  // When two old keys map to one new key only one column survives, and which one is not fixed: the
  // first value is 1 (from a) or 3 (from b).
  EXPECT_TRUE(first == 1.0f || first == 3.0f);
}

TEST(DataFrame, RenameWithAMissingNameChangesNothing) {
  DataFrame frame = frame_abc();
  const std::vector<std::pair<std::string, std::string>> pairs{{"a", "x"}, {"nope", "y"}};
  const auto refused = frame.rename(pairs);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, ErrorKind::KeyError);
  EXPECT_EQ(refused.error().message, "Column nope not found");
  // Even though the valid pair "a"->"x" comes first, the missing name is caught before any move,
  // so keys stay a, b, c.
  EXPECT_EQ(keys(frame), (std::set<std::string>{"a", "b", "c"}));
}

// With 32 keys a different iteration order is very likely if the copy hashed differently, so equal
// orders show the copy follows its source.
TEST(DataFrame, CopiesIterateInTheSourceOrder) {
  DataFrame frame;
  for (int i = 0; i < 32; ++i) {
    std::string key = "c";
    key += std::to_string(i);
    ASSERT_TRUE(frame.insert(key, f32_series("", {1})).ok());
  }
  const DataFrame copy = frame;
  std::vector<std::string> a, b;
  for (const auto& entry : frame.columns()) a.push_back(entry.first);
  for (const auto& entry : copy.columns()) b.push_back(entry.first);
  EXPECT_EQ(a, b);
}

// values and labels are the counts given to the column's data and index; rows is the count passed
// to require_rows.
struct RowsCase {
  const char* name;
  std::uint64_t values, labels, rows;
  const char* error;  // nullptr: serves the rows
};

// Shown in the test's name.
void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

class RequireRows : public testing::TestWithParam<RowsCase> {};

TEST_P(RequireRows, RefusesShortColumnsAndLabels) {
  const RowsCase& c = GetParam();
  Series column = f32_series("s", std::vector<float>(c.values, 1.0f));
  column.set_labels(default_index_labels(c.labels));
  // Longer columns pass, as in "longer" (4 values, 5 labels, 3 rows). Values are checked before
  // labels, so "both_short" reports the column-length message.
  const auto checked = require_rows(column, c.rows);
  if (!c.error) {
    EXPECT_TRUE(checked.ok());
  } else {
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error().message, c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequireRows,
    testing::Values(RowsCase{"exact", 3, 3, 3, nullptr}, RowsCase{"longer", 4, 5, 3, nullptr},
                    RowsCase{"short_values", 2, 3, 3, "Column length mismatch"},
                    RowsCase{"short_labels", 3, 2, 3, "Index length must match data length"},
                    RowsCase{"both_short", 1, 1, 3, "Column length mismatch"}));

}  // namespace
}  // namespace tarnix::table
