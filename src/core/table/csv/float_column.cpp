#include "core/table/csv/float_column.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace tarnix::table::csv {
namespace {

constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

std::size_t page_size() {
  static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

std::size_t round_up(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

}  // namespace

void FloatColumn::grow(std::size_t needed) {
  constexpr std::size_t kMaxCount = std::numeric_limits<std::size_t>::max() / 2 / sizeof(float);
  if (needed > kMaxCount || released_bytes_ != 0) throw std::bad_alloc();
  const std::size_t count = std::max({needed, capacity_ * 2, std::size_t{4}});
  std::size_t bytes = count * sizeof(float);
  void* grown;
  if (bytes < kMappedFrom) {
    grown = std::realloc(data_, bytes);
    if (!grown) throw std::bad_alloc();
  } else {
    bytes = round_up(bytes, page_size());
    if (mapped_bytes_ != 0) {
      grown = ::mremap(data_, mapped_bytes_, bytes, MREMAP_MAYMOVE);
      if (grown == MAP_FAILED) throw std::bad_alloc();
    } else {
      grown = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (grown == MAP_FAILED) throw std::bad_alloc();
      if (size_ != 0) std::memcpy(grown, data_, size_ * sizeof(float));
      std::free(data_);
      // Each fault then brings in 2 MiB instead of 4 KiB; only advice.
      ::madvise(grown, bytes, MADV_HUGEPAGE);
    }
    mapped_bytes_ = bytes;
  }
  data_ = static_cast<float*>(grown);
  capacity_ = bytes / sizeof(float);
}

void FloatColumn::append(std::span<const float> values) {
  if (values.empty()) return;
  if (values.size() > capacity_ - size_) grow(size_ + values.size());
  std::memcpy(data_ + size_, values.data(), values.size_bytes());
  size_ += values.size();
}

void FloatColumn::release_front(std::size_t index) noexcept {
  if (mapped_bytes_ == 0) return;
  const std::size_t bytes = std::min(index * sizeof(float), mapped_bytes_) / page_size() * page_size();
  if (bytes <= released_bytes_) return;
  ::munmap(reinterpret_cast<char*>(data_) + released_bytes_, bytes - released_bytes_);
  released_bytes_ = bytes;
}

void FloatColumn::release() noexcept {
  if (mapped_bytes_ != 0) {
    if (mapped_bytes_ > released_bytes_) {
      ::munmap(reinterpret_cast<char*>(data_) + released_bytes_, mapped_bytes_ - released_bytes_);
    }
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  size_ = capacity_ = mapped_bytes_ = released_bytes_ = 0;
}

}  // namespace tarnix::table::csv
