#include "core/ops/sort.h"

#include "core/kernels/sort/sort.h"

namespace tarnix {
namespace {

// The body of both methods: the type check, then the result array filled by `order`.
Result<CoreArray> ordered(const CoreArray& self, bool descending, const char* refusal,
                          bool (*order)(std::span<const float>, std::span<float>, bool)) {
  if (self.dtype() != DType::Float32) return type_error(refusal);
  TARNIX_TRY(result, core_array_zeros(self.shape(), DType::Float32));
  if (!order(self.f32(), result.f32(), descending)) return memory_error();
  return result;
}

}  // namespace

Result<CoreArray> sort_method(const CoreArray& self, bool descending) {
  return ordered(self, descending, "sort() currently only supports Float32", sort_f32);
}

Result<CoreArray> argsort_method(const CoreArray& self, bool descending) {
  return ordered(self, descending, "argsort() currently only supports Float32", argsort_f32);
}

}  // namespace tarnix
