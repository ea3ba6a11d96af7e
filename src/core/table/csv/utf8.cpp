/*
 * Checks UTF-8 by walking whole sequences: an ASCII byte moves on by one, a lead byte sets the
 * sequence length and the range allowed for its second byte, and the offset of the lead byte of
 * the first failing sequence is returned.
 */
#include "core/table/csv/utf8.h"

namespace tarnix::table::csv {
namespace {

bool in(unsigned char c, unsigned char lo, unsigned char hi) { return c >= lo && c <= hi; }

}  // namespace

std::size_t utf8_valid_prefix(std::string_view bytes) noexcept {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The allowed range of the second byte, and the sequence length.
    unsigned char lo = 0x80, hi = 0xBF;
    std::size_t length;
    if (in(c, 0xC2, 0xDF)) {
      length = 2;
    } else if (in(c, 0xE0, 0xEF)) {
      length = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (in(c, 0xF0, 0xF4)) {
      length = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return i;
    }
    // A sequence cut short fails too: for "a\xC3" the lead byte at offset 1 has no second byte, so
    // 1 is returned.
    if (i + 1 >= n || !in(s[i + 1], lo, hi)) return i;
    for (std::size_t k = 2; k < length; ++k) {
      if (i + k >= n || !in(s[i + k], 0x80, 0xBF)) return i;
    }
    i += length;
  }
  return n;
}

}  // namespace tarnix::table::csv
