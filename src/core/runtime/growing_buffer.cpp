#include "core/runtime/growing_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tarnix {
namespace {

std::size_t page_bytes() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t pages_below(std::size_t bytes) { return bytes / page_bytes() * page_bytes(); }

}  // namespace

bool GrowingBuffer::reserve(std::size_t bytes) noexcept {
  if (bytes <= capacity_) return true;
  if (released_ != 0 || bytes > SIZE_MAX / 2) return false;
  std::size_t target = std::max({bytes, capacity_ + capacity_ / 2, std::size_t{16}});
  // A mapping stays a mapping, whatever it was shrunk to: only the heap's own
  // blocks may go to realloc.
  if (!mapped_ && target < kMappedFrom) {
    void* grown = std::realloc(data_, target);
    if (!grown) return false;
    data_ = static_cast<char*>(grown);
    capacity_ = target;
    return true;
  }
  target = pages_below(target + page_bytes() - 1);
  void* grown;
  if (mapped_) {
    grown = ::mremap(data_, capacity_, target, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) return false;
    // A mapping that has to grow is being filled: from now on each fault
    // brings in 2 MiB instead of 4 KiB. Not before, so that a first mapping
    // barely touched (a block of a short input) costs no 2 MiB page. Only
    // advice.
    ::madvise(grown, target, MADV_HUGEPAGE);
  } else {
    grown = ::mmap(nullptr, target, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (grown == MAP_FAILED) return false;
    if (capacity_ != 0) std::memcpy(grown, data_, capacity_);
    std::free(data_);
    mapped_ = true;
  }
  data_ = static_cast<char*>(grown);
  capacity_ = target;
  return true;
}

void GrowingBuffer::shrink(std::size_t bytes) noexcept {
  if (!mapped_ || released_ != 0) return;
  const std::size_t kept = std::max(pages_below(std::min(bytes, capacity_) + page_bytes() - 1), page_bytes());
  if (kept >= capacity_) return;
  ::munmap(data_ + kept, capacity_ - kept);
  capacity_ = kept;
}

void GrowingBuffer::release_front(std::size_t bytes) noexcept {
  if (!mapped_) return;
  const std::size_t front = pages_below(std::min(bytes, capacity_));
  if (front <= released_) return;
  ::munmap(data_ + released_, front - released_);
  released_ = front;
}

void GrowingBuffer::release() noexcept {
  if (mapped_) {
    if (capacity_ > released_) ::munmap(data_ + released_, capacity_ - released_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  capacity_ = released_ = 0;
  mapped_ = false;
}

}  // namespace tarnix
