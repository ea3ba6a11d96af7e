// A growing column of floats for the CSV reader. A small column lives in the
// heap; from 1 MiB on a column has a mapping of its own, which grows without
// copying (the system moves its pages), so a long column is never held twice
// while it grows, and its pages go back to the system as they are copied out.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

namespace tarnix::table::csv {

class FloatColumn {
 public:
  FloatColumn() = default;
  FloatColumn(FloatColumn&& other) noexcept { take(other); }
  FloatColumn& operator=(FloatColumn&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  FloatColumn(const FloatColumn&) = delete;
  FloatColumn& operator=(const FloatColumn&) = delete;
  ~FloatColumn() { release(); }

  std::size_t size() const noexcept { return size_; }
  std::span<const float> values() const noexcept { return {data_, size_}; }

  // Each of these throws std::bad_alloc when the column cannot grow.
  void push_back(float value) {
    if (size_ == capacity_) grow(size_ + 1);
    data_[size_++] = value;
  }
  void append(std::span<const float> values);

  void pop_back() noexcept { --size_; }
  // Empties the column and keeps its storage.
  void clear() noexcept { size_ = 0; }

  // Gives the whole pages that hold nothing but values before `index` back to
  // the system. Those values are gone; the column must not grow afterwards.
  void release_front(std::size_t index) noexcept;

 private:
  void grow(std::size_t needed);
  void release() noexcept;
  void take(FloatColumn& other) noexcept {
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    mapped_bytes_ = std::exchange(other.mapped_bytes_, 0);
    released_bytes_ = std::exchange(other.released_bytes_, 0);
  }

  float* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t mapped_bytes_ = 0;    // 0: the storage is in the heap
  std::size_t released_bytes_ = 0;  // unmapped from the mapping's start
};

}  // namespace tarnix::table::csv
