#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "core/runtime/growing_buffer.h"

namespace tarnix {
namespace {

// One step on a buffer: reserve(bytes) or shrink(bytes).
struct Step {
  bool shrink;
  std::size_t bytes;
};

struct StepsCase {
  const char* name;
  std::vector<Step> steps;
};

void PrintTo(const StepsCase& c, std::ostream* os) { *os << c.name; }

class GrowingBufferSteps : public testing::TestWithParam<StepsCase> {};

// Whatever the buffer went through, each call leaves it usable: a reserve
// gives at least what it asked, and the bytes kept so far are still there.
TEST_P(GrowingBufferSteps, KeepsItsBytesThroughEveryStep) {
  GrowingBuffer buffer;
  std::size_t kept = 0;  // bytes written so far that must survive
  for (const Step& step : GetParam().steps) {
    if (step.shrink) {
      buffer.shrink(step.bytes);
      kept = std::min(kept, step.bytes);
    } else {
      ASSERT_TRUE(buffer.reserve(step.bytes));
      ASSERT_GE(buffer.capacity(), step.bytes);
      for (std::size_t i = 0; i < kept; ++i) ASSERT_EQ(buffer.data()[i], static_cast<char>(i % 251)) << i;
      for (std::size_t i = kept; i < step.bytes; ++i) buffer.data()[i] = static_cast<char>(i % 251);
      kept = step.bytes;
    }
  }
}

constexpr std::size_t kMiB = std::size_t{1} << 20;

INSTANTIATE_TEST_SUITE_P(
    Runtime, GrowingBufferSteps,
    testing::Values(
        // A mapping shrunk below the heap's range, then grown a little: it
        // must grow as the mapping it still is.
        StepsCase{"mapping_shrunk_then_reserved_small", {{false, 2 * kMiB}, {true, 100}, {false, 5000}}},
        StepsCase{"mapping_shrunk_then_reserved_large", {{false, 2 * kMiB}, {true, 100}, {false, 3 * kMiB}}},
        StepsCase{"shrunk_twice_then_grown_in_steps",
                  {{false, 4 * kMiB}, {true, 300'000}, {true, 10}, {false, 4096}, {false, 70'000}, {false, 2 * kMiB}}},
        StepsCase{"heap_block_shrink_is_no_change", {{false, 5000}, {true, 100}, {false, 6000}}},
        StepsCase{"heap_block_grown_into_a_mapping", {{false, 5000}, {false, kMiB + 1}, {true, 4096}, {false, 8192}}}));

}  // namespace
}  // namespace tarnix
