// UTF-8 validation of a field's bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarnix::table::csv {

// The length of the longest prefix of the bytes that is valid UTF-8 (the
// whole length when they are valid). Overlong forms, surrogates, code points
// above U+10FFFF and sequences cut short are invalid.
std::size_t utf8_valid_prefix(std::string_view bytes) noexcept;

inline bool is_ascii(std::string_view bytes) noexcept {
  unsigned char any = 0;
  for (char c : bytes) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

}  // namespace tarnix::table::csv
