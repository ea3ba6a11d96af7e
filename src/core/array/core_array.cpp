#include "core/array/core_array.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>

namespace tarnix {
namespace {

constexpr std::uint64_t kHugePage = std::uint64_t{1} << 21;
// Blocks this large are mapped afresh for every request (the C library does
// the same from this size on), so their pages are faulted in by the first
// writes of every call; they start on a huge-page boundary, so that all their
// pages but the last can be huge ones. They are mapped here rather than by the
// C library: a mapping the system refuses then costs nothing, where the C
// library, refused, would set up a new heap of 64 MiB for the calling thread
// and so take address space from under a limit the caller counted on.
constexpr std::uint64_t kFreshlyMappedFrom = std::uint64_t{32} << 20;

// The 16 bytes before a block's aligned start: the mapping's length (0 for a
// block from the C library), then the distance to the block's base.
struct BlockHeader {
  std::uint64_t mapped_length;
  std::uint64_t offset;
};

std::byte* place_aligned(std::byte* base, std::uint64_t alignment, std::uint64_t mapped_length) {
  auto address = reinterpret_cast<std::uintptr_t>(base) + sizeof(BlockHeader);
  address = (address + alignment - 1) & ~std::uintptr_t{alignment - 1};
  auto* data = reinterpret_cast<std::byte*>(address);
  const BlockHeader header{mapped_length, static_cast<std::uint64_t>(data - base)};
  std::memcpy(data - sizeof header, &header, sizeof header);
  return data;
}

// calloc hands large blocks out as fresh zero pages, so a big zeros() touches
// no memory; a block it recycles, it clears. malloc does neither, so a result
// that its kernel overwrites whole costs no clearing pass. A fresh mapping is
// zero either way. The block is over-allocated by the alignment and a header.
std::byte* allocate_aligned(std::uint64_t nbytes, Fill fill) {
  const std::uint64_t alignment = nbytes >= kFreshlyMappedFrom ? kHugePage : CoreArray::kAlignment;
  const std::uint64_t total = nbytes + alignment + sizeof(BlockHeader);
  if (nbytes >= kFreshlyMappedFrom) {
    void* base = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    return place_aligned(static_cast<std::byte*>(base), alignment, total);
  }
  auto* base = static_cast<std::byte*>(fill == Fill::Zeros ? std::calloc(1, total) : std::malloc(total));
  if (!base) return nullptr;
  return place_aligned(base, alignment, 0);
}

// A large buffer is first touched by whatever fills it: asking for transparent
// huge pages lets each fault bring in 2 MiB instead of 4 KiB, which otherwise
// costs more than most fills. Only advice: a refusal changes nothing.
void advise_huge_pages(std::byte* data, std::uint64_t nbytes) {
  if (nbytes < 2 * kHugePage) return;
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + nbytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

void AlignedBufferDeleter::operator()(std::byte* data) const noexcept {
  BlockHeader header;
  std::memcpy(&header, data - sizeof header, sizeof header);
  if (header.mapped_length != 0) {
    munmap(data - header.offset, header.mapped_length);
  } else {
    std::free(data - header.offset);
  }
}

Result<CoreArray> core_array_allocate(Shape shape, OptionalDType dtype, Fill fill) {
  const DType type = dtype.value_or(DType::Float32);
  const std::size_t size = item_size(type);
  TARNIX_TRY(count, element_count_for(shape, size));
  CoreArray array;
  array.nbytes_ = count * size;
  if (array.nbytes_ != 0) {
    array.data_ = allocate_aligned(array.nbytes_, fill);
    if (!array.data_) return array_allocation_failed(array.nbytes_, shape);
    array.block_.reset(array.data_);
    advise_huge_pages(array.data_, array.nbytes_);
  }
  array.strides_ = row_major_strides(shape, size);
  array.shape_ = std::move(shape);
  array.dtype_ = type;
  return array;
}

Result<CoreArray> core_array_zeros(Shape shape, OptionalDType dtype) {
  return core_array_allocate(std::move(shape), dtype, Fill::Zeros);
}

Result<CoreArray> core_array_from_f32(std::span<const float> data, Shape shape) {
  TARNIX_TRY(count, element_count_for(shape, sizeof(float)));
  if (count != data.size()) {
    return value_error("Data length " + std::to_string(data.size()) + " does not match shape " + format_shape(shape) +
                       " (expected " + std::to_string(count) + ")");
  }
  TARNIX_TRY(array, core_array_allocate(std::move(shape), DType::Float32, Fill::Unset));
  if (!data.empty()) std::memcpy(array.bytes(), data.data(), data.size_bytes());
  return array;
}

Result<CoreArray> core_array_clone(const CoreArray& source) {
  TARNIX_TRY(copy, core_array_allocate(source.shape(), source.dtype(), Fill::Unset));
  if (source.nbytes() != 0) std::memcpy(copy.bytes(), source.bytes(), source.nbytes());
  return copy;
}

}  // namespace tarnix
