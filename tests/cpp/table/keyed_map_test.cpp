/*
 * Tests the hashing behind keyed maps. The siphash template is checked against published vectors,
 * and siphash13_text equals SipHash-1-3 of the text with a trailing \xff byte. Successive
 * next_hash_keys calls advance k0 alone. TextMap and Bits32Set iterate in neither insertion nor
 * value order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/table/hash_keys.h"
#include "core/table/keyed_map.h"
#include "core/table/siphash.h"

namespace tarnix::table {
namespace {

// The published SipHash-2-4 vectors: key 00 01 .. 0f, message 00 01 .. (n-1).
TEST(SipHash, MatchesPublishedVectors) {
  const SipKeys keys{0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  std::string message;
  // A 15-byte message, so the checks cover an empty message, exactly one 8-byte block, and one
  // block plus a 7-byte tail.
  for (int i = 0; i < 15; ++i) message.push_back(static_cast<char>(i));
  EXPECT_EQ((siphash<2, 4>(keys, "")), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ((siphash<2, 4>(keys, std::string_view(message.data(), 8))), 0x93f5f5799a932462ULL);
  EXPECT_EQ((siphash<2, 4>(keys, message)), 0xa129ca6149be45e5ULL);
}

// The trailer is hashed as if appended to the bytes, whatever the split.
TEST(SipHash, TrailerIsPartOfTheMessage) {
  const SipKeys keys{12345, 67890};
  // Lengths 0 through 19 pass the 8- and 16-byte block boundaries, so the trailer lands at every
  // offset within a block.
  for (std::size_t length = 0; length < 20; ++length) {
    const std::string text(length, 'x');
    EXPECT_EQ(siphash13_text(keys, text), (siphash<1, 3>(keys, text + "\xff"))) << length;
  }
}

TEST(HashKeys, EveryMapOfAThreadGetsTheNextK0) {
  const SipKeys a = next_hash_keys();
  const SipKeys b = next_hash_keys();
  // Two calls in a row differ only in k0, which goes up by one; k1 stays the same.
  EXPECT_EQ(b.k0, a.k0 + 1);
  EXPECT_EQ(b.k1, a.k1);
}

std::vector<std::string> keys_of(const TextMap<int>& map) {
  std::vector<std::string> out;
  for (const auto& entry : map) out.push_back(entry.first);
  return out;
}

TEST(TextMap, CopiesKeepTheOrderAndOtherMapsDiffer) {
  std::vector<std::string> names;
  for (int i = 0; i < 64; ++i) names.push_back("column_" + std::to_string(i));
  TextMap<int> first;
  for (const auto& n : names) first[n] = 1;
  const TextMap<int> copy = first;
  EXPECT_EQ(keys_of(copy), keys_of(first));
  // Iterating the same map twice gives the same order.
  EXPECT_EQ(keys_of(first), keys_of(first));
  // 64 keys in the same order under fresh keys by chance: practically never.
  TextMap<int> second;
  for (const auto& n : names) second[n] = 1;
  // A second map filled with the same names in the same order still iterates differently.
  EXPECT_NE(keys_of(second), keys_of(first));
  // Iteration order is not insertion order.
  EXPECT_NE(keys_of(first), names);
}

TEST(TextMap, LooksUpByStringView) {
  TextMap<int> map;
  map["a"] = 1;
  // find accepts a string_view, and lookup is case-sensitive.
  EXPECT_EQ(map.find(std::string_view("a"))->second, 1);
  EXPECT_EQ(map.find(std::string_view("A")), map.end());
}

TEST(Bits32Set, OrderIsNotTheValueOrder) {
  Bits32Set<std::int32_t> set;
  for (std::int32_t i = 0; i < 64; ++i) set.insert(i);
  std::vector<std::int32_t> order(set.begin(), set.end());
  std::vector<std::int32_t> sorted(order);
  std::sort(sorted.begin(), sorted.end());
  // Values 0 through 63 do not come out ascending, so callers needing sorted output must sort
  // themselves.
  EXPECT_NE(order, sorted);
}

}  // namespace
}  // namespace tarnix::table
