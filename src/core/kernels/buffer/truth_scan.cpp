#include "core/kernels/buffer/truth_scan.h"

#include <emmintrin.h>

namespace tarnix {
namespace {

constexpr std::size_t kBlock = 64;

// Bytes up to the first 64-byte boundary, then whole aligned blocks (an aligned
// block never straddles a page), then the bytes after the last whole block.
// `block_decides` answers whether a block holds the deciding byte; `decides`
// the same for one byte. Returns whether a deciding byte was found.
template <typename BlockDecides, typename ByteDecides>
bool scan(const std::uint8_t* p, std::size_t n, BlockDecides block_decides, ByteDecides decides) {
  std::size_t i = 0;
  const std::size_t head = (kBlock - reinterpret_cast<std::uintptr_t>(p) % kBlock) % kBlock;
  for (; i < n && i < head; ++i) {
    if (decides(p[i])) return true;
  }
  for (; n - i >= kBlock; i += kBlock) {
    const auto* v = reinterpret_cast<const __m128i*>(p + i);
    if (block_decides(_mm_load_si128(v), _mm_load_si128(v + 1), _mm_load_si128(v + 2), _mm_load_si128(v + 3))) {
      return true;
    }
  }
  for (; i < n; ++i) {
    if (decides(p[i])) return true;
  }
  return false;
}

// Whether some byte lane of v is zero.
bool has_zero_byte(__m128i v) { return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) != 0; }

}  // namespace

bool any_nonzero(const std::uint8_t* p, std::size_t n) {
  return scan(
      p, n,
      [](__m128i a, __m128i b, __m128i c, __m128i d) {
        const __m128i either = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
        return _mm_movemask_epi8(_mm_cmpeq_epi8(either, _mm_setzero_si128())) != 0xFFFF;
      },
      [](std::uint8_t byte) { return byte != 0; });
}

bool all_nonzero(const std::uint8_t* p, std::size_t n) {
  return !scan(
      p, n,
      [](__m128i a, __m128i b, __m128i c, __m128i d) {
        return has_zero_byte(_mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d)));
      },
      [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace tarnix
