#include "core/backend/cpu_arithmetic.h"

#include <immintrin.h>

#include <cstring>

#include "core/kernels/buffer/unaligned.h"

namespace tarnix {
namespace {

struct AddOp {
  static float apply(float x, float y) { return x + y; }
  static __m128 apply(__m128 x, __m128 y) { return _mm_add_ps(x, y); }
};
struct SubOp {
  static float apply(float x, float y) { return x - y; }
  static __m128 apply(__m128 x, __m128 y) { return _mm_sub_ps(x, y); }
};
struct MulOp {
  static float apply(float x, float y) { return x * y; }
  static __m128 apply(__m128 x, __m128 y) { return _mm_mul_ps(x, y); }
};
struct DivOp {
  static float apply(float x, float y) { return x / y; }
  static __m128 apply(__m128 x, __m128 y) { return _mm_div_ps(x, y); }
};

using Bytes = const unsigned char*;

// Reading a block before writing it gives the element-by-element result when
// the output starts at or before the input, or does not meet it at all.
bool block_safe(Bytes out, Bytes in, std::uint64_t bytes) { return out <= in || out >= in + bytes; }

// One element after another, through byte copies (any alignment, any overlap:
// the copies keep the compiler from reordering reads and writes of elements
// that share bytes without being the same element).
template <typename Op>
void elementwise_in_order(Bytes a, Bytes b, unsigned char* out, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i) {
    float x, y;
    std::memcpy(&x, a + 4 * i, 4);
    std::memcpy(&y, b + 4 * i, 4);
    const float r = Op::apply(x, y);
    std::memcpy(out + 4 * i, &r, 4);
  }
}

// Blocks of 16 values: all loads of a block come before its stores.
template <typename Op>
void elementwise_blocks(Bytes a, Bytes b, unsigned char* out, std::uint64_t n) {
  constexpr std::uint64_t kBlock = 16;
  std::uint64_t i = 0;
  for (; i + kBlock <= n; i += kBlock) {
    const float* pa = reinterpret_cast<const float*>(a + 4 * i);
    const float* pb = reinterpret_cast<const float*>(b + 4 * i);
    float* po = reinterpret_cast<float*>(out + 4 * i);
    const __m128 r0 = Op::apply(_mm_loadu_ps(pa), _mm_loadu_ps(pb));
    const __m128 r1 = Op::apply(_mm_loadu_ps(pa + 4), _mm_loadu_ps(pb + 4));
    const __m128 r2 = Op::apply(_mm_loadu_ps(pa + 8), _mm_loadu_ps(pb + 8));
    const __m128 r3 = Op::apply(_mm_loadu_ps(pa + 12), _mm_loadu_ps(pb + 12));
    _mm_storeu_ps(po, r0);
    _mm_storeu_ps(po + 4, r1);
    _mm_storeu_ps(po + 8, r2);
    _mm_storeu_ps(po + 12, r3);
  }
  elementwise_in_order<Op>(a + 4 * i, b + 4 * i, out + 4 * i, n - i);
}

// Disjoint buffers: the plain loop, which the compiler vectorises and unrolls
// as it sees fit (through unaligned loads and stores).
template <typename Op>
void elementwise_disjoint(const unaligned_f32* __restrict a, const unaligned_f32* __restrict b,
                          unaligned_f32* __restrict out, std::uint64_t n) {
  for (std::uint64_t i = 0; i < n; ++i) out[i] = Op::apply(a[i], b[i]);
}

bool disjoint(Bytes x, Bytes y, std::uint64_t bytes) { return x + bytes <= y || y + bytes <= x; }

template <typename Op>
void run(const float* a, const float* b, float* out, std::uint64_t n) {
  const auto* ba = reinterpret_cast<Bytes>(a);
  const auto* bb = reinterpret_cast<Bytes>(b);
  auto* bo = reinterpret_cast<unsigned char*>(out);
  const std::uint64_t bytes = 4 * n;
  if (disjoint(bo, ba, bytes) && disjoint(bo, bb, bytes)) {
    elementwise_disjoint<Op>(reinterpret_cast<const unaligned_f32*>(a), reinterpret_cast<const unaligned_f32*>(b),
                             reinterpret_cast<unaligned_f32*>(out), n);
  } else if (block_safe(bo, ba, bytes) && block_safe(bo, bb, bytes)) {
    elementwise_blocks<Op>(ba, bb, bo, n);
  } else {
    elementwise_in_order<Op>(ba, bb, bo, n);
  }
}

}  // namespace

void arithmetic_f32(ArithmeticOp op, const float* a, const float* b, float* out, std::uint64_t n) {
  switch (op) {
    case ArithmeticOp::Add: return run<AddOp>(a, b, out, n);
    case ArithmeticOp::Sub: return run<SubOp>(a, b, out, n);
    case ArithmeticOp::Mul: return run<MulOp>(a, b, out, n);
    case ArithmeticOp::Div: return run<DivOp>(a, b, out, n);
  }
}

}  // namespace tarnix
