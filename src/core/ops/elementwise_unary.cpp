// The one-operand element-wise operations.
#include "core/kernels/elementwise/unary_rules.h"
#include "core/ops/elementwise.h"

namespace tarnix {

// Each row of the unary list expands to a kernel that maps a default-built rule over x into out,
// and a method that passes the row's word and that kernel to elementwise_unary_method. The doc
// column is left unused.
#define TARNIX_DEFINE_UNARY(name, word, Rule, doc)                          \
  void kernel_##name##_f32(std::span<const float> x, std::span<float> out) { \
    parallel_elementwise_map(x, out, rules::Rule{});                         \
  }                                                                          \
  Result<CoreArray> name##_method(const CoreArray& self) {                   \
    return elementwise_unary_method(word, self, kernel_##name##_f32);        \
  }
// One kernel and one method are defined per row of TARNIX_ELEMENTWISE_UNARY, so adding a row there
// is enough to add the operation.
TARNIX_ELEMENTWISE_UNARY(TARNIX_DEFINE_UNARY)
#undef TARNIX_DEFINE_UNARY

#define TARNIX_DEFINE_ANY_DTYPE(name, Rule, doc)                            \
  void kernel_##name##_f32(std::span<const float> x, std::span<float> out) { \
    parallel_elementwise_map(x, out, rules::Rule{});                         \
  }                                                                          \
  Result<CoreArray> name##_method(const CoreArray& self) {                   \
    return elementwise_unary_in_arena(self, rules::Rule{}, kernel_##name##_f32); \
  }
TARNIX_ELEMENTWISE_ANY_DTYPE(TARNIX_DEFINE_ANY_DTYPE)
#undef TARNIX_DEFINE_ANY_DTYPE

}  // namespace tarnix
