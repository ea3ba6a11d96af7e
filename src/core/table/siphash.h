// SipHash: a keyed 64-bit hash of a byte string. The column maps and value
// tables use SipHash-1-3 (one compression round per 8-byte word, three
// finalisation rounds); other round counts are here for checking against the
// published SipHash-2-4 vectors.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnix::table {

struct SipKeys {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

// SipHash-c-d of the bytes, then of the trailing bytes (which lets a caller
// append a terminator byte without copying the text).
template <int CompressionRounds, int FinalRounds>
std::uint64_t siphash(SipKeys keys, std::string_view bytes, std::string_view trailer = {}) noexcept;

// SipHash-1-3 of the text's bytes followed by one 0xFF byte: the hash of a
// text key.
std::uint64_t siphash13_text(SipKeys keys, std::string_view text) noexcept;

}  // namespace tarnix::table
