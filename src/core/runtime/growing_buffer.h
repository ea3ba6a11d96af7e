// Memory for a buffer that grows and may become large: the CSV reader's input
// blocks, the text of a quoted field, its growing columns.
//
// Below 1 MiB it lives in the C library's heap. From 1 MiB on it is an
// anonymous mapping of its own, and stays one when shrunk: grown with mremap
// (the system moves the pages, nothing is copied), shrunk and freed with
// munmap, so its pages go back to the system as soon as they are given up.
// The heap would keep them: memory freed on a thread stays in that thread's
// heap for its later requests, and once a large block has been freed the C
// library serves blocks of up to 32 MiB from those heaps instead of mapping
// them afresh, so large buffers freed on the pool's workers would stay
// resident for as long as the process runs.
#pragma once

#include <cstddef>
#include <utility>

namespace tarnix {

class GrowingBuffer {
 public:
  // From this capacity on the buffer is a mapping.
  static constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

  GrowingBuffer() = default;
  GrowingBuffer(GrowingBuffer&& other) noexcept { take(other); }
  GrowingBuffer& operator=(GrowingBuffer&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  GrowingBuffer(const GrowingBuffer&) = delete;
  GrowingBuffer& operator=(const GrowingBuffer&) = delete;
  ~GrowingBuffer() { release(); }

  char* data() const noexcept { return data_; }
  std::size_t capacity() const noexcept { return capacity_; }

  // Makes the capacity at least `bytes`, keeping the contents; the capacity
  // grows by half at least, so that a run of small requests costs few moves.
  // False when memory runs out (or after release_front); the buffer is then
  // as it was.
  bool reserve(std::size_t bytes) noexcept;

  // Gives back the whole pages of a mapping past its first `bytes` (kept; at
  // least one page stays). The buffer stays a mapping, however small: a later
  // reserve grows it with mremap.
  void shrink(std::size_t bytes) noexcept;

  // Gives back the whole pages that lie before byte `bytes`. What they held is
  // gone; the buffer cannot grow afterwards.
  void release_front(std::size_t bytes) noexcept;

 private:
  void release() noexcept;
  void take(GrowingBuffer& other) noexcept {
    data_ = std::exchange(other.data_, nullptr);
    capacity_ = std::exchange(other.capacity_, 0);
    released_ = std::exchange(other.released_, 0);
    mapped_ = std::exchange(other.mapped_, false);
  }

  char* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t released_ = 0;  // bytes given back from the mapping's start
  bool mapped_ = false;
};

}  // namespace tarnix
