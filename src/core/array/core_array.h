// CoreArray: an n-dimensional array owning one 64-byte-aligned buffer that
// holds its elements as one flat row-major run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/array/dtype.h"
#include "core/array/shape.h"
#include "core/base/result.h"

namespace tarnix {

// What a new array's buffer holds before anything is written to it.
enum class Fill : bool {
  Zeros,  // zero bytes: for arrays whose contents are zero until written
  Unset,  // whatever the allocator hands out: only for callers that write every element before the array is seen
};

struct AlignedBufferDeleter {
  void operator()(std::byte* base) const noexcept;
};

class CoreArray {
 public:
  static constexpr std::uint64_t kAlignment = 64;

  CoreArray() = default;
  CoreArray(CoreArray&&) noexcept = default;
  CoreArray& operator=(CoreArray&&) noexcept = default;
  CoreArray(const CoreArray&) = delete;
  CoreArray& operator=(const CoreArray&) = delete;

  std::uint64_t alignment() const { return kAlignment; }
  std::uint64_t nbytes() const { return nbytes_; }
  std::uintptr_t data_address() const { return reinterpret_cast<std::uintptr_t>(data_); }
  const Shape& shape() const { return shape_; }
  const std::vector<std::uint64_t>& strides() const { return strides_; }
  DType dtype() const { return dtype_; }
  std::size_t ndim() const { return shape_.size(); }
  std::uint64_t element_count() const { return nbytes_ / item_size(dtype_); }

  std::byte* bytes() { return data_; }
  const std::byte* bytes() const { return data_; }
  template <typename T>
  std::span<T> values() {
    return {reinterpret_cast<T*>(data_), static_cast<std::size_t>(nbytes_ / sizeof(T))};
  }
  template <typename T>
  std::span<const T> values() const {
    return {reinterpret_cast<const T*>(data_), static_cast<std::size_t>(nbytes_ / sizeof(T))};
  }
  std::span<float> f32() { return values<float>(); }
  std::span<const float> f32() const { return values<float>(); }

 private:
  friend Result<CoreArray> core_array_allocate(Shape shape, OptionalDType dtype, Fill fill);

  std::unique_ptr<std::byte, AlignedBufferDeleter> block_;
  std::byte* data_ = nullptr;
  std::uint64_t nbytes_ = 0;
  Shape shape_;
  std::vector<std::uint64_t> strides_;
  DType dtype_ = DType::Float32;
};

// A new array of the dtype (Float32 when absent) with a buffer of its own.
// Large buffers are advised to use huge pages, so that whoever writes them
// first takes few page faults. MemoryError when the buffer cannot be obtained.
Result<CoreArray> core_array_allocate(Shape shape, OptionalDType dtype, Fill fill);

// A Float32 array holding a copy of the data. ValueError when the data's length
// differs from the shape's element count.
Result<CoreArray> core_array_from_f32(std::span<const float> data, Shape shape);

// A zero-filled array of the dtype (Float32 when absent).
Result<CoreArray> core_array_zeros(Shape shape, OptionalDType dtype = std::nullopt);

// A deep copy with a buffer of its own.
Result<CoreArray> core_array_clone(const CoreArray& source);

}  // namespace tarnix
