// Decimal texts of integers.
#pragma once

#include <cstdint>
#include <string>

namespace tarnix {

// The decimal digits of a 128-bit unsigned integer.
std::string decimal_u128(unsigned __int128 value);

// The exact decimal sum of two unsigned 64-bit integers (no wrap-around).
std::string sum_as_string(std::uint64_t a, std::uint64_t b);

}  // namespace tarnix
