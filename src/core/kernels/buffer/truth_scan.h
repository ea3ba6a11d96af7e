// Truth tests over bytes (zero = false). Both stop at the deciding byte: the
// scan runs in aligned blocks, so it never touches a page past that byte.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarnix {

// Whether some byte of [p, p + n) is non-zero.
bool any_nonzero(const std::uint8_t* p, std::size_t n);

// Whether every byte of [p, p + n) is non-zero.
bool all_nonzero(const std::uint8_t* p, std::size_t n);

}  // namespace tarnix
