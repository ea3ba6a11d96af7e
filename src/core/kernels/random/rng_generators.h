// The two seeded generators behind the random arrays: PCG64 (128-bit LCG with
// the XSL-RR output) and xoshiro256++. Both are seeded from one 64-bit value;
// the exact value sequence of each is part of the module's contract.
#pragma once

#include <bit>
#include <cstdint>

namespace tarnix::rng {

__extension__ typedef unsigned __int128 u128;

// SplitMix64's output mixing function.
constexpr std::uint64_t mix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
  return z ^ (z >> 31);
}

class Pcg64 {
 public:
  static constexpr u128 kMultiplier = (u128{0x2360ED051FC65DA4} << 64) | 0x4385DF649FCCF645;

  // A PCG32 stream fills the 32 seed bytes: state, then increment.
  static Pcg64 from_seed(std::uint64_t v) {
    std::uint64_t p = v;
    std::uint32_t words[8];
    for (std::uint32_t& w : words) {
      p = p * 0x5851F42D4C957F2D + 0xA17654E46FBE17F3;
      w = std::rotr(static_cast<std::uint32_t>((p ^ (p >> 18)) >> 27), static_cast<int>(p >> 59));
    }
    const u128 state = join(words[0], words[1], words[2], words[3]);
    const u128 increment = join(words[4], words[5], words[6], words[7]);
    return from_state(state, increment);
  }

  // The generator for a raw seed state and increment (the increment is made odd).
  static Pcg64 from_state(u128 state, u128 increment) {
    Pcg64 g;
    g.increment_ = increment | 1;
    g.state_ = state + g.increment_;
    g.step();
    return g;
  }

  std::uint64_t next64() {
    step();
    return output(state_);
  }
  std::uint32_t next32() { return static_cast<std::uint32_t>(next64()); }

  // Hands the next `count` outputs to sink in order, exactly as `count` calls
  // of next64 would give them. Each pair comes from the state before it: the
  // second through the doubled step S -> M^2 S + (M + 1) I, so the chain of
  // dependent multiplies is half as long.
  template <typename Sink>
  [[gnu::always_inline]] inline void generate(std::uint64_t count, Sink&& sink) {
    constexpr u128 kMultiplier2 = kMultiplier * kMultiplier;
    const u128 increment2 = (kMultiplier + 1) * increment_;
    u128 s = state_;
    for (; count >= 2; count -= 2) {
      const u128 first = s * kMultiplier + increment_;
      s = s * kMultiplier2 + increment2;
      sink(output(first));
      sink(output(s));
    }
    state_ = s;
    if (count) sink(next64());
  }

  u128 state() const { return state_; }
  u128 increment() const { return increment_; }

 private:
  static u128 join(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3) {
    return u128{w0} | (u128{w1} << 32) | (u128{w2} << 64) | (u128{w3} << 96);
  }
  void step() { state_ = state_ * kMultiplier + increment_; }
  // XSL-RR: the halves xor-ed, rotated by the state's top 6 bits.
  static std::uint64_t output(u128 s) {
    const auto high = static_cast<std::uint64_t>(s >> 64);
    const auto low = static_cast<std::uint64_t>(s);
    return std::rotr(high ^ low, static_cast<int>(s >> 122));
  }

  u128 state_ = 0;
  u128 increment_ = 1;
};

class Xoshiro256PlusPlus {
 public:
  // The first four outputs of SplitMix64 started at v.
  static Xoshiro256PlusPlus from_seed(std::uint64_t v) {
    constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15;
    return from_state(mix64(v + kGamma), mix64(v + 2 * kGamma), mix64(v + 3 * kGamma), mix64(v + 4 * kGamma));
  }

  // An all-zero state would only ever output zeros; it is replaced by the
  // state seeded from 0.
  static Xoshiro256PlusPlus from_state(std::uint64_t s0, std::uint64_t s1, std::uint64_t s2, std::uint64_t s3) {
    Xoshiro256PlusPlus g;
    if ((s0 | s1 | s2 | s3) == 0) {
      s0 = 0xE220A8397B1DCDAF;
      s1 = 0x6E789E6AA1B965F4;
      s2 = 0x06C45D188009454F;
      s3 = 0xF88BB8A8724C81EC;
    }
    g.s_[0] = s0;
    g.s_[1] = s1;
    g.s_[2] = s2;
    g.s_[3] = s3;
    return g;
  }

  std::uint64_t next64() {
    const std::uint64_t result = std::rotl(s_[0] + s_[3], 23) + s_[0];
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = std::rotl(s_[3], 45);
    return result;
  }
  std::uint32_t next32() { return static_cast<std::uint32_t>(next64() >> 32); }

  std::uint64_t word(int i) const { return s_[i]; }

 private:
  std::uint64_t s_[4] = {};
};

}  // namespace tarnix::rng
