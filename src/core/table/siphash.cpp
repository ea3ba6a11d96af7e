/*
 * Computes keyed SipHash over a byte string followed by a trailer, streaming both as one message
 * without joining them in memory. SipState holds the four 64-bit words, which are seeded from the
 * two key halves. compress mixes one 8-byte word with C rounds. After the last partial word, which
 * carries the total length, the state gets D finalisation rounds. Only the 1-3 and 2-4 variants
 * are instantiated here.
 */
#include "core/table/siphash.h"

#include <bit>
#include <algorithm>
#include <cstring>

namespace tarnix::table {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  // Each key half is combined by XOR with two of four fixed constants to give the starting state.
  explicit SipState(SipKeys k)
      : v0(k.k0 ^ 0x736f6d6570736575ULL),
        v1(k.k1 ^ 0x646f72616e646f6dULL),
        v2(k.k0 ^ 0x6c7967656e657261ULL),
        v3(k.k1 ^ 0x7465646279746573ULL) {}

  void round() noexcept {
    v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
    v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
  }

  template <int Rounds>
  void compress(std::uint64_t m) noexcept {
    v3 ^= m;
    for (int i = 0; i < Rounds; ++i) round();
    v0 ^= m;
  }
};

// Reads 8 bytes as little-endian whatever the host order; memcpy allows unaligned input.
std::uint64_t load_le64(const unsigned char* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

}  // namespace

template <int C, int D>
std::uint64_t siphash(SipKeys keys, std::string_view bytes, std::string_view trailer) noexcept {
  SipState s(keys);
  const std::uint64_t total = bytes.size() + trailer.size();
  // Whole words of the first part, then the rest of it joined with the
  // trailer in a small buffer.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  while (n >= 8) {
    s.compress<C>(load_le64(p));
    p += 8;
    n -= 8;
  }
  // Holds the fewer than 8 leftover bytes of the first part, which the trailer then tops up.
  unsigned char tail[16];
  std::memcpy(tail, p, n);
  std::size_t t = 0;
  while (t < trailer.size()) {
    // The trailer fills the partial word up to 8 bytes, and a full word is compressed at once.
    // Example: 13 text bytes and a 1-byte trailer compress one word in the loop above and leave 6
    // bytes here.
    const std::size_t take = std::min(trailer.size() - t, 8 - n);
    std::memcpy(tail + n, trailer.data() + t, take);
    t += take;
    n += take;
    if (n == 8) {
      s.compress<C>(load_le64(tail));
      n = 0;
    }
  }
  // The top byte is the total length modulo 256, and the leftover bytes go below it; in the
  // example, total 14 sits above 6 data bytes.
  std::uint64_t last = (total & 0xff) << 56;
  for (std::size_t i = 0; i < n; ++i) last |= std::uint64_t{tail[i]} << (8 * i);
  s.compress<C>(last);
  s.v2 ^= 0xff;
  for (int i = 0; i < D; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

template std::uint64_t siphash<1, 3>(SipKeys, std::string_view, std::string_view) noexcept;
template std::uint64_t siphash<2, 4>(SipKeys, std::string_view, std::string_view) noexcept;

std::uint64_t siphash13_text(SipKeys keys, std::string_view text) noexcept {
  static constexpr char kTerminator[1] = {static_cast<char>(0xFF)};
  return siphash<1, 3>(keys, text, std::string_view(kTerminator, 1));
}

}  // namespace tarnix::table
