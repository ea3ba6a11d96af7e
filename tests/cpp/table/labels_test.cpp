/*
 * Tests that each Labels form (none, default range, numbers, texts) reports its size and reads
 * back as text after slice and gather.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <string>
#include <vector>

#include "core/table/labels.h"

namespace tarnix::table {
namespace {

using Texts = std::vector<std::string>;

struct LabelsCase {
  const char* name;
  Labels labels;
  Texts texts;
};

// Shown in the test's name.
void PrintTo(const LabelsCase& c, std::ostream* os) { *os << c.name; }

class LabelForms : public testing::TestWithParam<LabelsCase> {};

TEST_P(LabelForms, ReadAsTheirTexts) {
  const LabelsCase& c = GetParam();
  // The size must match the number of texts, which covers the empty cases as well.
  EXPECT_EQ(c.labels.size(), c.texts.size());
  EXPECT_EQ(c.labels.to_texts(), c.texts);
}

// slice(begin, end) is half-open, so slice(9, 12) gives 9, 10, 11 and slice(1, 1) gives nothing.
// gather picks positions and allows repeats. slice(1, 4) of a, b, c, d gives b, c, d, and gather
// {2, 0} then gives d, b. The largest uint64 is printed in full.
INSTANTIATE_TEST_SUITE_P(
    Table, LabelForms,
    testing::Values(LabelsCase{"none", Labels(), {}}, LabelsCase{"default_zero", default_index_labels(0), {}},
                    LabelsCase{"default_three", default_index_labels(3), {"0", "1", "2"}},
                    LabelsCase{"range_slice", default_index_labels(12).slice(9, 12), {"9", "10", "11"}},
                    LabelsCase{"range_gather", default_index_labels(20).gather(std::vector<std::uint64_t>{19, 0, 19}),
                               {"19", "0", "19"}},
                    LabelsCase{"numbers_slice", Labels::numbers({7, 18446744073709551615u, 3}).slice(1, 3),
                               {"18446744073709551615", "3"}},
                    LabelsCase{"texts_slice_gather",
                               Labels::texts({"a", "b", "c", "d"}).slice(1, 4).gather(std::vector<std::uint64_t>{2, 0}),
                               {"d", "b"}},
                    LabelsCase{"texts_empty_slice", Labels::texts({"a"}).slice(1, 1), {}}));

}  // namespace
}  // namespace tarnix::table
