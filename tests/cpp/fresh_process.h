// Checks of what happens once per process (a pool's first start, the first
// product's record, the driver search), run in a fresh run of this test
// binary, before any other test could have set that state.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace tarnix {

// In the child: its failures, on standard error, where the parent shows them.
inline int report_child_failures() {
  const ::testing::TestResult* result = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i) {
    const ::testing::TestPartResult& part = result->GetTestPartResult(i);
    if (!part.failed()) continue;
    ++failed;
    std::fprintf(stderr, "%s:%d: %s\n", part.file_name() ? part.file_name() : "?", part.line_number(),
                 part.message());
  }
  return failed;
}

// Runs `body` (which uses EXPECT_* / ASSERT_* as usual) in a new process that
// runs only the current test; its failures fail the test here, with their
// messages.
inline void expect_in_fresh_process(const std::function<void()>& body) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        body();
        std::exit(report_child_failures() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "")
      << "checks failed in a fresh process (their messages are above)";
}

}  // namespace tarnix
