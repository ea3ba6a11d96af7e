/*
 * Returns the decimal text of a + b without overflow, using 128-bit arithmetic; for example,
 * 2^64−1 twice gives "36893488147419103230".
 */
#include "core/text/decimal.h"

#include <algorithm>

namespace tarnix {

std::string sum_as_string(std::uint64_t a, std::uint64_t b) {
  unsigned __int128 sum = static_cast<unsigned __int128>(a) + b;
  std::string digits;
  do {
    digits += static_cast<char>('0' + static_cast<int>(sum % 10));
    sum /= 10;
  } while (sum != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

}  // namespace tarnix
