/*
 * Growth for FloatColumn: push_back and append ask the GrowingBuffer for exactly the needed size,
 * and any failure surfaces as std::bad_alloc.
 */
#include "core/table/csv/float_column.h"

#include <cstring>
#include <limits>
#include <new>

namespace tarnix::table::csv {

void FloatColumn::grow(std::size_t needed) {
  // Keeps the byte count within half of size_t's range, so needed * sizeof(float) cannot overflow.
  constexpr std::size_t kMaxCount = std::numeric_limits<std::size_t>::max() / 2 / sizeof(float);
  if (needed > kMaxCount || !buffer_.reserve(needed * sizeof(float))) throw std::bad_alloc();
}

void FloatColumn::append(std::span<const float> values) {
  if (values.empty()) return;
  if (values.size() > capacity() - size_) grow(size_ + values.size());
  std::memcpy(data() + size_, values.data(), values.size_bytes());
  size_ += values.size();
}

}  // namespace tarnix::table::csv
