// Hash maps and sets keyed by text or by 32-bit values, with per-map hash keys
// (hash_keys.h). tsl::robin_map iterates in slot order, and a copy keeps the
// slot layout, so an unchanged map iterates in one stable order, its copies in
// that same order, and any two maps (and any two runs) in different orders.
//
// Text keys hash with SipHash-1-3 over the bytes and a 0xFF terminator; 32-bit
// keys go through a seeded 64-bit mixer (never the identity, whose low bits
// would make the order follow the values). Text maps accept std::string_view
// for lookups.
#pragma once

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/table/hash_keys.h"

namespace tarnix::table {

struct TextHash {
  using is_transparent = void;
  SipKeys keys = next_hash_keys();
  std::size_t operator()(std::string_view text) const noexcept { return siphash13_text(keys, text); }
};

struct TextEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
};

// For 32-bit keys: the value with k0 folded in is multiplied by an odd
// constant, its high half folded down, and the same again with k1 (forced
// odd): two multiplications, every output bit depending on every key bit and
// on both hash keys.
template <typename Key>
struct Bits32Hash {
  static_assert(sizeof(Key) == 4 && std::is_integral_v<Key>);
  SipKeys keys = next_hash_keys();
  std::size_t operator()(Key key) const noexcept {
    std::uint64_t x = (static_cast<std::uint32_t>(key) ^ keys.k0) * 0x9E3779B97F4A7C15ULL;
    x ^= x >> 32;
    x *= keys.k1 | 1;
    return x ^ (x >> 29);
  }
};

// Every constructor of these types draws fresh hash keys; copies keep the
// source's keys and slot order.
template <typename Value>
using TextMap = tsl::robin_map<std::string, Value, TextHash, TextEqual,
                                std::allocator<std::pair<std::string, Value>>, /*StoreHash=*/true>;

template <typename Key, typename Value>
using Bits32Map = tsl::robin_map<Key, Value, Bits32Hash<Key>>;

template <typename Key>
using Bits32Set = tsl::robin_set<Key, Bits32Hash<Key>>;

}  // namespace tarnix::table
