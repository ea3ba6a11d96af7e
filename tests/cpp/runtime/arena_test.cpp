/*
 * Tests the per-thread scratch arena: how TARNIX_ARENA_SIZE is parsed, how leases grant and refuse
 * regions, and when buffers are created and freed. The variable is read only when a thread first
 * creates its arena, so each arena test runs on its own thread through on_fresh_thread, which puts
 * the variable back afterwards. A thread takes a lease with scratch_arena_acquire and carves
 * regions from it with scratch_arena_alloc. scratch_arena_view and scratch_arena_live_buffers
 * expose the thread's state and the number of buffers alive.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/runtime/arena.h"

namespace tarnix {
namespace {

struct SizeCase {
  const char* text;  // null: unset
  // The expected size. 1048576 is the default returned whenever the text is rejected.
  std::uint64_t size;
};

// Shown in the test's name.
void PrintTo(const SizeCase& c, std::ostream* os) {
  // A null text prints as unset, so that case gets a readable name instead of streaming a null
  // pointer.
  if (c.text) *os << '"' << c.text << '"'; else *os << "unset";
  *os << " -> " << c.size;
}

class ArenaSize : public testing::TestWithParam<SizeCase> {};

TEST_P(ArenaSize, ParsesStrictDecimalOrFallsBackToDefault) {
  // scratch_arena_size takes the text itself rather than reading the environment, so parsing can
  // be tested without threads.
  EXPECT_EQ(scratch_arena_size(GetParam().text), GetParam().size);
}

// In these cases, only decimal digits with at most one leading plus are accepted, and leading
// zeros are allowed. "-0", blanks, exponents, hex, underscores and 2^64 all fall back to 1048576.
// "0" is accepted and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Values, ArenaSize,
    testing::Values(SizeCase{nullptr, 1048576}, SizeCase{"", 1048576}, SizeCase{"-1", 1048576},
                    SizeCase{" 2048", 1048576}, SizeCase{"2048 ", 1048576}, SizeCase{"2e3", 1048576},
                    SizeCase{"0x800", 1048576}, SizeCase{"+", 1048576}, SizeCase{"-", 1048576},
                    SizeCase{"-0", 1048576}, SizeCase{"++2048", 1048576}, SizeCase{"2_048", 1048576},
                    SizeCase{"18446744073709551616", 1048576}, SizeCase{"+2048", 2048},
                    SizeCase{"000000000000000000002048", 2048}, SizeCase{"0", 0}, SizeCase{"+0", 0},
                    SizeCase{"18446744073709551615", 18446744073709551615u}));

// Runs fn on a new thread whose arena is created with TARNIX_ARENA_SIZE set to
// `size` (unset when null); the variable is read at the arena's creation.
void on_fresh_thread(const char* size, const std::function<void()>& fn) {
  // The old value is copied into a string before setenv runs, because a pointer returned by getenv
  // may not stay valid once the environment changes.
  const char* saved = std::getenv("TARNIX_ARENA_SIZE");
  std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
  if (size) {
    setenv("TARNIX_ARENA_SIZE", size, 1);
  } else {
    unsetenv("TARNIX_ARENA_SIZE");
  }
  // The thread is joined before the variable is put back, so the arena created inside it has
  // already read the value set here.
  std::thread(fn).join();
  if (previous) {
    setenv("TARNIX_ARENA_SIZE", previous->c_str(), 1);
  } else {
    unsetenv("TARNIX_ARENA_SIZE");
  }
}

TEST(ScratchArena, DefaultBufferGrantsExactlyItsLength) {
  on_fresh_thread(nullptr, [] {
    // Starting a thread creates no arena; one appears only at the first acquire.
    EXPECT_FALSE(scratch_arena_view().created);
    {
      ScratchArenaLease lease = scratch_arena_acquire();
      ASSERT_TRUE(lease.held());
      EXPECT_EQ(lease.arena()->length, 1048576u);
      // A request for the whole length fits, and the region starts at the buffer's base.
      auto region = scratch_arena_alloc(lease, 1048576);
      ASSERT_EQ(region.size(), 1048576u);
      EXPECT_EQ(region.data(), lease.arena()->buffer);
      // A newly created buffer is all zero bytes.
      for (std::byte b : region) ASSERT_EQ(b, std::byte{0});
    }
    // Dropping the lease resets the offset to 0, so the next lease starts again from the base.
    EXPECT_EQ(scratch_arena_view().offset, 0u);
    ScratchArenaLease lease = scratch_arena_acquire();
    // 1048580 is 4 bytes more than the length, so the request is refused.
    EXPECT_TRUE(scratch_arena_alloc(lease, 1048580).empty());
    EXPECT_EQ(lease.arena()->offset, 0u);  // a refusal changes nothing
  });
}

TEST(ScratchArena, RegionsStartOnFourByteBoundaries) {
  on_fresh_thread("64", [] {
    ScratchArenaLease lease = scratch_arena_acquire();
    std::byte* base = lease.arena()->buffer;
    // The 3-byte region ends at 3, so the next start rounds up to 4.
    EXPECT_EQ(scratch_arena_alloc(lease, 3).data(), base);
    EXPECT_EQ(scratch_arena_alloc(lease, 55).data(), base + 4);  // ends at 59
    EXPECT_TRUE(scratch_arena_alloc(lease, 5).empty());           // 60 + 5 > 64
    EXPECT_EQ(scratch_arena_alloc(lease, 4).data(), base + 60);   // exactly the rest
  });
}

TEST(ScratchArena, ContentsSurviveReleaseAndReacquire) {
  on_fresh_thread("16", [] {
    {
      ScratchArenaLease lease = scratch_arena_acquire();
      // Release resets only the offset. The byte at index 5 is not cleared and is read back
      // through the next lease.
      scratch_arena_alloc(lease, 16)[5] = std::byte{42};
    }
    ScratchArenaLease lease = scratch_arena_acquire();
    EXPECT_EQ(scratch_arena_alloc(lease, 16)[5], std::byte{42});
  });
}

TEST(ScratchArena, SecondAcquireOnTheSameThreadGetsAnEmptyLease) {
  on_fresh_thread(nullptr, [] {
    ScratchArenaLease outer = scratch_arena_acquire();
    ASSERT_TRUE(outer.held());
    {
      // A second acquire while the first lease is held gets a lease that holds nothing, and it
      // cannot allocate.
      ScratchArenaLease inner = scratch_arena_acquire();
      EXPECT_FALSE(inner.held());
      EXPECT_TRUE(scratch_arena_alloc(inner, 4).empty());
    }
    // The inner lease going away must not free the outer hold.
    EXPECT_TRUE(scratch_arena_view().taken);
    // Only releasing the lease that holds the arena clears taken. After that, a new acquire holds
    // it again.
    scratch_arena_release(outer);
    EXPECT_FALSE(scratch_arena_view().taken);
    EXPECT_TRUE(scratch_arena_acquire().held());
  });
}

struct NoBufferCase {
  const char* text;
  std::uint64_t size;  // as read, kept though no buffer has it
};

void PrintTo(const NoBufferCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ArenaWithoutBuffer : public testing::TestWithParam<NoBufferCase> {};

// 0 asks for no buffer; 2^63 and more cannot exist; 2^62 is more than the heap
// gives. All three refuse every non-empty request and nothing fails; the size
// read stays known.
TEST_P(ArenaWithoutBuffer, RefusesEveryRequest) {
  // size is captured by value because the lambda runs on another thread.
  on_fresh_thread(GetParam().text, [size = GetParam().size] {
    // Counted before the acquire, so the check after it shows that no buffer was added.
    const std::size_t live = scratch_arena_live_buffers();
    ScratchArenaLease lease = scratch_arena_acquire();
    ASSERT_TRUE(lease.held());
    // The buffer is empty even when the size read is huge, as with 2^64 - 1.
    EXPECT_EQ(lease.arena()->length, 0u);
    EXPECT_EQ(lease.arena()->buffer, nullptr);
    EXPECT_TRUE(scratch_arena_alloc(lease, 1).empty());
    EXPECT_EQ(scratch_arena_live_buffers(), live);
    // The size as parsed is still reported, though the buffer is empty.
    EXPECT_EQ(scratch_arena_view().size, size);
  });
}

INSTANTIATE_TEST_SUITE_P(Sizes, ArenaWithoutBuffer,
                         testing::Values(NoBufferCase{"0", 0}, NoBufferCase{"+0", 0},
                                         NoBufferCase{"9223372036854775808", 9223372036854775808u},
                                         NoBufferCase{"18446744073709551615", 18446744073709551615u},
                                         NoBufferCase{"4611686018427387904", 4611686018427387904u}));

TEST(ScratchArena, ThreadExitFreesTheBufferAndUnusedThreadsAllocateNothing) {
  // Acquiring on a new thread adds one live buffer, and that thread's exit brings the count back
  // to before.
  const std::size_t before = scratch_arena_live_buffers();
  std::size_t during = 0;
  on_fresh_thread(nullptr, [&] {
    { ScratchArenaLease lease = scratch_arena_acquire(); }
    during = scratch_arena_live_buffers();
  });
  EXPECT_EQ(during, before + 1);
  EXPECT_EQ(scratch_arena_live_buffers(), before);

  // A thread that never acquires creates no arena and so adds no buffer.
  on_fresh_thread(nullptr, [] { EXPECT_FALSE(scratch_arena_view().created); });
  EXPECT_EQ(scratch_arena_live_buffers(), before);
}

TEST(ScratchArena, SizeIsReadWhenEachThreadCreatesItsArena) {
  std::size_t first = 0, second = 0;
  on_fresh_thread("2048", [&] { first = scratch_arena_acquire().arena()->length; });
  // "+4096" is read with its plus. Each thread reads its own value, because the variable is read
  // again when each arena is created.
  on_fresh_thread("+4096", [&] { second = scratch_arena_acquire().arena()->length; });
  EXPECT_EQ(first, 2048u);
  EXPECT_EQ(second, 4096u);
}

}  // namespace
}  // namespace tarnix
