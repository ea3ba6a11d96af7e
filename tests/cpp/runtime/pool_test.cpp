#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/runtime/pool.h"

namespace tarnix {
namespace {

struct CountCase {
  const char* text;
  std::optional<std::size_t> value;
};

// Shown in the test's name.
void PrintTo(const CountCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" -> ";
  if (c.value) *os << *c.value; else *os << "nothing";
}

class ThreadCountParse : public testing::TestWithParam<CountCase> {};

TEST_P(ThreadCountParse, AcceptsOnlyPlainDecimals) { EXPECT_EQ(pool::parse_count(GetParam().text), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(
    Values, ThreadCountParse,
    testing::Values(CountCase{"4", 4}, CountCase{"+4", 4}, CountCase{"0004", 4}, CountCase{"0", 0},
                    CountCase{"18446744073709551615", 18446744073709551615u}, CountCase{"", std::nullopt},
                    CountCase{"+", std::nullopt}, CountCase{"-", std::nullopt}, CountCase{"-1", std::nullopt},
                    CountCase{"++4", std::nullopt}, CountCase{" 4", std::nullopt}, CountCase{"4 ", std::nullopt},
                    CountCase{"4.0", std::nullopt}, CountCase{"0x4", std::nullopt},
                    CountCase{"18446744073709551616", std::nullopt}));

struct ResolveCase {
  const char* num_threads;  // RAYON_NUM_THREADS, null when unset
  const char* rs_num_cpus;  // RAYON_RS_NUM_CPUS, null when unset
  std::size_t expected;     // with 8 processors as the default
};

void PrintTo(const ResolveCase& c, std::ostream* os) {
  *os << "RAYON_NUM_THREADS=" << (c.num_threads ? c.num_threads : "unset") << " RAYON_RS_NUM_CPUS="
      << (c.rs_num_cpus ? c.rs_num_cpus : "unset") << " -> " << c.expected;
}

class ThreadCountResolve : public testing::TestWithParam<ResolveCase> {};

TEST_P(ThreadCountResolve, FollowsTheVariablesInOrder) {
  EXPECT_EQ(pool::resolve_thread_count(GetParam().num_threads, GetParam().rs_num_cpus, 8), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ThreadCountResolve,
    testing::Values(ResolveCase{nullptr, nullptr, 8}, ResolveCase{"3", nullptr, 3}, ResolveCase{"3", "5", 3},
                    ResolveCase{"16", nullptr, 16},
                    // 0 means the default, and the second variable is not consulted then.
                    ResolveCase{"0", "5", 8},
                    // An unparsable first variable falls through to the second.
                    ResolveCase{"x", "5", 5}, ResolveCase{"-2", "5", 5}, ResolveCase{"", "5", 5},
                    ResolveCase{nullptr, "5", 5}, ResolveCase{nullptr, "+5", 5}, ResolveCase{nullptr, "0", 8},
                    ResolveCase{nullptr, "five", 8}, ResolveCase{"70000", nullptr, 65535},
                    ResolveCase{nullptr, "18446744073709551615", 65535}));

TEST(Pool, AffinityCountIsPositive) { EXPECT_GE(pool::affinity_cpu_count(), 1u); }

// Every index is visited exactly once whatever the length and grain.
TEST(Pool, ParallelForCoversEachIndexOnce) {
  for (std::size_t n : {0u, 1u, 2u, 7u, 1000u, 100003u}) {
    for (std::size_t grain : {0u, 1u, 64u, 4096u}) {
      std::vector<std::atomic<int>> seen(n);
      pool::parallel_for(n, grain, [&](std::size_t begin, std::size_t end) {
        ASSERT_LE(begin, end);
        ASSERT_LE(end, n);
        for (std::size_t i = begin; i < end; ++i) seen[i].fetch_add(1, std::memory_order_relaxed);
      });
      for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(seen[i].load(), 1) << "n=" << n << " grain=" << grain;
    }
  }
  EXPECT_TRUE(pool::created());
  EXPECT_GE(pool::thread_count(), 1u);
}

// Marks [begin, end) once per visit; the vector must be as long as the loop.
void mark(std::vector<std::atomic<int>>& seen, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) seen[i].fetch_add(1, std::memory_order_relaxed);
}

void expect_once_each(const std::vector<std::atomic<int>>& seen) {
  for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i].load(), 1) << "index " << i;
}

TEST(Pool, PieceExceptionReachesTheCallerAndThePoolGoesOn) {
  EXPECT_THROW(pool::parallel_for(100000, 1,
                                  [](std::size_t begin, std::size_t end) {
                                    if (begin <= 77777 && 77777 < end) throw std::length_error("piece failed");
                                  }),
               std::length_error);
  std::vector<std::atomic<int>> seen(100000);
  pool::parallel_for(seen.size(), 1, [&](std::size_t begin, std::size_t end) { mark(seen, begin, end); });
  expect_once_each(seen);
}

// A loop started inside a piece runs where it was started, and in full.
TEST(Pool, NestedLoopsCoverTheirRanges) {
  constexpr std::size_t kOuter = 64, kInner = 5000;
  std::vector<std::atomic<int>> seen(kOuter * kInner);
  pool::parallel_for(kOuter, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t o = begin; o < end; ++o)
      pool::parallel_for(kInner, 1, [&](std::size_t b, std::size_t e) { mark(seen, o * kInner + b, o * kInner + e); });
  });
  expect_once_each(seen);
}

// Pieces that run at the same time never share a place, and every place is
// below T: per-thread scratch is indexed by it.
TEST(Pool, PiecesRunningTogetherHaveTheirOwnPlace) {
  std::vector<std::atomic<bool>> taken(pool::thread_count());
  std::atomic<int> clashes{0}, out_of_range{0};
  pool::parallel_for(200000, 1, [&](std::size_t begin, std::size_t end) {
    const std::size_t slot = pool::current_slot();
    if (slot >= taken.size()) {
      out_of_range.fetch_add(1);
      return;
    }
    if (taken[slot].exchange(true)) clashes.fetch_add(1);
    volatile double sink = 0;
    for (std::size_t i = begin; i < end; ++i) sink = sink + static_cast<double>(i);
    taken[slot].store(false);
  });
  EXPECT_EQ(clashes.load(), 0);
  EXPECT_EQ(out_of_range.load(), 0);
  EXPECT_EQ(pool::current_slot(), 0u);
}

// Callers on several threads at once each get their whole range done.
TEST(Pool, ConcurrentCallersEachCoverTheirRange) {
  constexpr std::size_t kCallers = 4, kLength = 300000;
  std::vector<std::vector<std::atomic<int>>> seen(kCallers);
  for (auto& s : seen) s = std::vector<std::atomic<int>>(kLength);
  std::vector<std::thread> callers;
  for (std::size_t c = 0; c < kCallers; ++c)
    callers.emplace_back([&, c] {
      for (int round = 0; round < 3; ++round)
        pool::parallel_for(kLength, 1, [&](std::size_t begin, std::size_t end) { mark(seen[c], begin, end); });
    });
  for (auto& t : callers) t.join();
  for (auto& s : seen)
    for (std::size_t i = 0; i < kLength; ++i) ASSERT_EQ(s[i].load(), 3) << "index " << i;
}

// Workers that have gone to sleep are woken for a loop long enough to repay
// the wake-up: a loop of whole chunks (grain 1) at once, a loop with a grain
// once its first piece has shown how long the rest will take. Each attempt
// lets them fall asleep first; pieces keep the caller busy until a worker has
// run one, or for a while.
class SleepingWorkers : public testing::TestWithParam<std::size_t> {};

TEST_P(SleepingWorkers, JoinALongLoop) {
  if (pool::thread_count() < 2) GTEST_SKIP() << "no workers";
  const std::size_t grain = GetParam();
  std::atomic<bool> worker_ran{false};
  for (int attempt = 0; attempt < 50 && !worker_ran.load(); ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pool::parallel_for(4 * pool::thread_count() * grain, grain, [&](std::size_t, std::size_t) {
      if (pool::current_slot() != 0) worker_ran.store(true);
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
      while (!worker_ran.load() && std::chrono::steady_clock::now() < until) {
      }
    });
  }
  EXPECT_TRUE(worker_ran.load());
}

INSTANTIATE_TEST_SUITE_P(Grains, SleepingWorkers, testing::Values(1, 64));

}  // namespace
}  // namespace tarnix
