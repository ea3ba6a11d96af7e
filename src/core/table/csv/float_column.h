// A growing column of floats for the CSV reader, in a GrowingBuffer: a small
// column lives in the heap; from 1 MiB on a column has a mapping of its own,
// which grows without copying (the system moves its pages), so a long column is
// never held twice while it grows, and its pages go back to the system as they
// are copied out.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

#include "core/runtime/growing_buffer.h"

namespace tarnix::table::csv {

class FloatColumn {
 public:
  FloatColumn() = default;
  FloatColumn(FloatColumn&& other) noexcept
      : buffer_(std::move(other.buffer_)), size_(std::exchange(other.size_, 0)) {}
  FloatColumn& operator=(FloatColumn&& other) noexcept {
    buffer_ = std::move(other.buffer_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  std::size_t size() const noexcept { return size_; }
  std::span<const float> values() const noexcept { return {data(), size_}; }

  // Each of these throws std::bad_alloc when the column cannot grow.
  void push_back(float value) {
    if (size_ == capacity()) grow(size_ + 1);
    data()[size_++] = value;
  }
  void append(std::span<const float> values);

  void pop_back() noexcept { --size_; }
  // Empties the column and keeps its storage.
  void clear() noexcept { size_ = 0; }

  // Gives the whole pages that hold nothing but values before `index` back to
  // the system. Those values are gone; the column must not grow afterwards.
  void release_front(std::size_t index) noexcept { buffer_.release_front(index * sizeof(float)); }

 private:
  float* data() const noexcept { return reinterpret_cast<float*>(buffer_.data()); }
  std::size_t capacity() const noexcept { return buffer_.capacity() / sizeof(float); }
  void grow(std::size_t needed);

  GrowingBuffer buffer_;
  std::size_t size_ = 0;
};

}  // namespace tarnix::table::csv
