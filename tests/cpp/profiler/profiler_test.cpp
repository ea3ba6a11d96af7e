/*
 * Tests the process-wide profiler: the enable flag, clearing, and how ProfileScope records on
 * end() or at destruction. It also checks per-thread context labels and recording from many
 * threads at once. snapshot copies the stored records out through read_records. The fixture resets
 * the flag, the records and this thread's label before and after each test, because that state is
 * shared by all tests.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/profiler/profile_context.h"
#include "core/profiler/profile_scope.h"
#include "core/profiler/profiler_state.h"

namespace tarnix::profiler {
namespace {

// Copies the records so they can be checked after read_records returns.
std::vector<ProfileRecord> snapshot() {
  return read_records([](auto records) { return std::vector<ProfileRecord>(records.begin(), records.end()); });
}

// Each test starts from an empty, disabled profiler with no label on this thread.
class Profiler : public testing::Test {
 protected:
  void SetUp() override {
    disable_profiling();
    clear_profile();
    set_profile_context(std::nullopt);
  }
  // Resetting again keeps later tests from inheriting this test's records, flag or label.
  void TearDown() override { SetUp(); }
};

TEST_F(Profiler, RecordsNothingWhileDisabled) {
  { ProfileScope scope("sum", "CPU", 10); }
  EXPECT_TRUE(snapshot().empty());
}

TEST_F(Profiler, RecordsOneScopeWithItsTextsSizeAndTimes) {
  enable_profiling();
  { ProfileScope scope("sum", "CPU", 10); }
  const auto records = snapshot();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].operation, "sum");
  EXPECT_EQ(records[0].backend, "CPU");
  EXPECT_EQ(records[0].context, std::nullopt);
  EXPECT_EQ(records[0].size, 10u);
  EXPECT_GT(records[0].start_us, 1700000000000000u);  // a 2023-or-later wall clock, in microseconds
  EXPECT_LE(records[0].start_us, records[0].end_us);
}

// end() records at once; a second end() and the destructor add nothing.
TEST_F(Profiler, EndRecordsOnceAndTheDestructorAddsNothing) {
  enable_profiling();
  {
    ProfileScope scope("add", "CPU", 3);
    scope.end();
    EXPECT_EQ(snapshot().size(), 1u);
    scope.end();
  }
  EXPECT_EQ(snapshot().size(), 1u);
}

// The flag is checked when the scope ends, so disabling mid-scope drops the record.
TEST_F(Profiler, ScopeEndingAfterDisableIsNotRecorded) {
  enable_profiling();
  {
    ProfileScope scope("add", "CPU", 3);
    disable_profiling();
  }
  EXPECT_TRUE(snapshot().empty());
}

// Disabling keeps existing records, and clearing keeps the enabled flag.
TEST_F(Profiler, DisableKeepsRecordsAndClearKeepsTheFlag) {
  enable_profiling();
  { ProfileScope scope("a", "CPU", 1); }
  disable_profiling();
  { ProfileScope scope("b", "CPU", 1); }
  ASSERT_EQ(snapshot().size(), 1u);
  EXPECT_EQ(snapshot()[0].operation, "a");

  enable_profiling();
  clear_profile();
  EXPECT_TRUE(snapshot().empty());
  EXPECT_TRUE(profiling_enabled());
  { ProfileScope scope("c", "CPU", 1); }
  EXPECT_EQ(snapshot().size(), 1u);
}

struct ContextCase {
  const char* name;
  std::optional<std::string> label;
};

// Shown in the test's name.
void PrintTo(const ContextCase& c, std::ostream* os) { *os << c.name; }

class ProfilerContext : public Profiler, public testing::WithParamInterface<ContextCase> {};

TEST_P(ProfilerContext, RecordCarriesTheLabelSetBeforeTheScope) {
  enable_profiling();
  // A different label is set first, so each case checks that a later set replaces it, even with
  // nullopt.
  set_profile_context(std::string("other"));
  if (GetParam().label) {
    set_profile_context(*GetParam().label);
  } else {
    set_profile_context(std::nullopt);
  }
  { ProfileScope scope("sum", "CPU", 1); }
  ASSERT_EQ(snapshot().size(), 1u);
  EXPECT_EQ(snapshot()[0].context, GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(Labels, ProfilerContext,
                         testing::Values(ContextCase{"Absent", std::nullopt}, ContextCase{"Empty", std::string()},
                                         ContextCase{"Text", std::string("warmup")},
                                         ContextCase{"EmbeddedNul", std::string("a\0b", 3)}));

// The worker's label does not reach main, and main's does not reach the worker; join fixes the
// record order as worker, worker, main.
TEST_F(Profiler, LabelsStayWithTheirThread) {
  enable_profiling();
  set_profile_context(std::string("main"));
  std::thread other([] {
    { ProfileScope scope("other_before", "CPU", 1); }
    set_profile_context(std::string("worker"));
    { ProfileScope scope("other_after", "CPU", 1); }
  });
  other.join();
  { ProfileScope scope("main", "CPU", 1); }
  const auto records = snapshot();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].context, std::nullopt);  // a new thread starts without a label
  EXPECT_EQ(records[1].context, "worker");
  EXPECT_EQ(records[2].context, "main");
}

// 4 threads × 1000 scopes must give 4000 records, none lost.
TEST_F(Profiler, ConcurrentScopesAreAllKept) {
  enable_profiling();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      // Each iteration builds and destroys one scope, recording once.
      for (int i = 0; i < 1000; ++i) ProfileScope scope("sum", "CPU", 1);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(snapshot().size(), 4000u);
}

}  // namespace
}  // namespace tarnix::profiler
