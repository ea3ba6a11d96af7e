/*
 * Writes integers in decimal: digits come out least significant first and are then reversed.
 */
#include "core/base/text/decimal.h"

#include <algorithm>

namespace tarnix {

std::string decimal_u128(unsigned __int128 value) {
  std::string digits;
  // A do-while, so zero still yields "0".
  do {
    digits += static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::string sum_as_string(std::uint64_t a, std::uint64_t b) {
  // Widening before the add keeps the sum exact: two 2^64 - 1 values give 36893488147419103230.
  return decimal_u128(static_cast<unsigned __int128>(a) + b);
}

}  // namespace tarnix
