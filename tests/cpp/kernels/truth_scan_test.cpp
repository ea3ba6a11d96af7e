#include "core/kernels/buffer/truth_scan.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace tarnix {
namespace {

// Two pages, the second one unreadable: a buffer placed to end at the first
// page's end faults on any read past its last byte.
class GuardedPage {
 public:
  GuardedPage() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    base_ = static_cast<std::uint8_t*>(p);
    if (mprotect(base_ + page_, page_, PROT_NONE) != 0) std::abort();
  }
  ~GuardedPage() { munmap(base_, 2 * page_); }
  // The last `length` readable bytes, filled with `fill`.
  std::uint8_t* tail(std::size_t length, std::uint8_t fill) {
    std::uint8_t* start = base_ + page_ - length;
    std::memset(start, fill, length);
    return start;
  }

 private:
  std::size_t page_;
  std::uint8_t* base_;
};

// The deciding byte is the last readable one; the count claims far more, which
// the caller's guarantee allows once the answer is known. Every start alignment
// and every distance from the block boundaries is covered.
TEST(TruthScan, StopsAtTheDecidingByteBeforeAnUnreadablePage) {
  GuardedPage guard;
  for (std::size_t length = 1; length <= 200; ++length) {
    std::uint8_t* zeros = guard.tail(length, 0);
    zeros[length - 1] = 7;
    EXPECT_TRUE(any_nonzero(zeros, length + 100000)) << length;
    std::uint8_t* ones = guard.tail(length, 1);
    ones[length - 1] = 0;
    EXPECT_FALSE(all_nonzero(ones, length + 100000)) << length;
  }
}

TEST(TruthScan, ReadsExactlyTheCountedBytes) {
  GuardedPage guard;
  for (std::size_t length = 0; length <= 200; ++length) {
    EXPECT_FALSE(any_nonzero(guard.tail(length, 0), length)) << length;
    EXPECT_TRUE(all_nonzero(guard.tail(length, 0xFF), length)) << length;
  }
}

// One deciding byte at every position of buffers of several lengths and
// start offsets, with bytes that decide nothing placed just past the count.
TEST(TruthScan, FindsTheOneDecidingByteAnywhere) {
  std::vector<std::uint8_t> storage(512 + 64);
  for (std::size_t offset : {0, 1, 15, 33, 63}) {
    for (std::size_t n : {1, 63, 64, 65, 130, 257}) {
      std::uint8_t* p = storage.data() + offset;
      for (std::size_t at = 0; at < n; ++at) {
        std::fill(storage.begin(), storage.end(), 0);
        p[n] = 1;  // past the count: must not count
        EXPECT_FALSE(any_nonzero(p, n));
        p[at] = 0x80;
        EXPECT_TRUE(any_nonzero(p, n)) << offset << " " << n << " " << at;

        std::fill(storage.begin(), storage.end(), 0x80);
        p[n] = 0;
        EXPECT_TRUE(all_nonzero(p, n));
        p[at] = 0;
        EXPECT_FALSE(all_nonzero(p, n)) << offset << " " << n << " " << at;
      }
    }
  }
}

}  // namespace
}  // namespace tarnix
