#include "core/array/core_array.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace tarnix {
namespace {

// calloc hands large blocks out as fresh zero pages, so a big zeros() touches
// no memory. The block is over-allocated by the alignment and the aligned start
// keeps its distance to the block's base in the 8 bytes just before it.
std::byte* allocate_zeroed_aligned(std::uint64_t nbytes) {
  const std::uint64_t total = nbytes + CoreArray::kAlignment;
  auto* base = static_cast<std::byte*>(std::calloc(1, total));
  if (!base) return nullptr;
  auto address = reinterpret_cast<std::uintptr_t>(base) + sizeof(std::uint64_t);
  address = (address + CoreArray::kAlignment - 1) & ~std::uintptr_t{CoreArray::kAlignment - 1};
  auto* data = reinterpret_cast<std::byte*>(address);
  const std::uint64_t offset = static_cast<std::uint64_t>(data - base);
  std::memcpy(data - sizeof offset, &offset, sizeof offset);
  return data;
}

// A large buffer is first touched by whatever fills it: asking for transparent
// huge pages lets each fault bring in 2 MiB instead of 4 KiB, which otherwise
// costs more than most fills. Only advice: a refusal changes nothing.
void advise_huge_pages(std::byte* data, std::uint64_t nbytes) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
  if (nbytes < 2 * kHugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + nbytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

void AlignedBufferDeleter::operator()(std::byte* data) const noexcept {
  std::uint64_t offset;
  std::memcpy(&offset, data - sizeof offset, sizeof offset);
  std::free(data - offset);
}

Result<CoreArray> core_array_zeros(Shape shape, OptionalDType dtype) {
  const DType type = dtype.value_or(DType::Float32);
  const std::size_t size = item_size(type);
  TARNIX_TRY(count, element_count_for(shape, size));
  CoreArray array;
  array.nbytes_ = count * size;
  if (array.nbytes_ != 0) {
    array.data_ = allocate_zeroed_aligned(array.nbytes_);
    if (!array.data_) return array_allocation_failed(array.nbytes_, shape);
    array.block_.reset(array.data_);
    advise_huge_pages(array.data_, array.nbytes_);
  }
  array.strides_ = row_major_strides(shape, size);
  array.shape_ = std::move(shape);
  array.dtype_ = type;
  return array;
}

Result<CoreArray> core_array_from_f32(std::span<const float> data, Shape shape) {
  TARNIX_TRY(count, element_count_for(shape, sizeof(float)));
  if (count != data.size()) {
    return value_error("Data length " + std::to_string(data.size()) + " does not match shape " + format_shape(shape) +
                       " (expected " + std::to_string(count) + ")");
  }
  TARNIX_TRY(array, core_array_zeros(std::move(shape), DType::Float32));
  if (!data.empty()) std::memcpy(array.bytes(), data.data(), data.size_bytes());
  return array;
}

Result<CoreArray> core_array_clone(const CoreArray& source) {
  TARNIX_TRY(copy, core_array_zeros(source.shape(), source.dtype()));
  if (source.nbytes() != 0) std::memcpy(copy.bytes(), source.bytes(), source.nbytes());
  return copy;
}

}  // namespace tarnix
