// The borrow flag every instance carries: 0 free, n > 0 shared borrows,
// -1 borrowed exclusively. Guards release on every path out of a call.
#pragma once

#include <atomic>
#include <cstdint>

#include "bindings/engine/python.h"

namespace tarnix::binding {

using BorrowFlag = std::atomic<std::int64_t>;

// Takes a shared borrow, or sets RuntimeError "Already mutably borrowed".
inline bool borrow_shared(BorrowFlag& flag) {
  std::int64_t current = flag.load(std::memory_order_relaxed);
  do {
    if (current == -1) {
      PyErr_SetString(PyExc_RuntimeError, "Already mutably borrowed");
      return false;
    }
  } while (!flag.compare_exchange_weak(current, current + 1, std::memory_order_acquire, std::memory_order_relaxed));
  return true;
}

// Takes the exclusive borrow, or sets RuntimeError "Already borrowed".
inline bool borrow_exclusive(BorrowFlag& flag) {
  std::int64_t expected = 0;
  if (!flag.compare_exchange_strong(expected, -1, std::memory_order_acquire, std::memory_order_relaxed)) {
    PyErr_SetString(PyExc_RuntimeError, "Already borrowed");
    return false;
  }
  return true;
}

class BorrowGuard {
 public:
  BorrowGuard() = default;
  BorrowGuard(BorrowFlag* flag, bool exclusive) : flag_(flag), exclusive_(exclusive) {}
  BorrowGuard(BorrowGuard&& other) noexcept : flag_(other.flag_), exclusive_(other.exclusive_) { other.flag_ = nullptr; }
  BorrowGuard& operator=(BorrowGuard&& other) noexcept {
    if (this != &other) {
      release();
      flag_ = other.flag_;
      exclusive_ = other.exclusive_;
      other.flag_ = nullptr;
    }
    return *this;
  }
  BorrowGuard(const BorrowGuard&) = delete;
  BorrowGuard& operator=(const BorrowGuard&) = delete;
  ~BorrowGuard() { release(); }

  void release() {
    if (!flag_) return;
    if (exclusive_) {
      flag_->store(0, std::memory_order_release);
    } else {
      flag_->fetch_sub(1, std::memory_order_release);
    }
    flag_ = nullptr;
  }

 private:
  BorrowFlag* flag_ = nullptr;
  bool exclusive_ = false;
};

}  // namespace tarnix::binding
