// Strict unsigned decimal parsing for environment values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnix {

// Decimal digits with at most one leading '+', no blanks, leading zeros
// allowed, the value within 64 bits. Anything else ("", "+", "-1", " 8", "0x8",
// "2e3", a value above 2^64 - 1) gives nothing.
inline std::optional<std::uint64_t> parse_decimal_u64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(value, std::uint64_t{10}, &value) ||
        __builtin_add_overflow(value, std::uint64_t(c - '0'), &value)) {
      return std::nullopt;
    }
  }
  return value;
}

}  // namespace tarnix
