/*
 * Runs every getenv and setenv of the module under one mutex, and holds the strict UTF-8 rules
 * that decide whether an environment value counts as text. decode_utf8 is the only decoder.
 * is_valid_utf8 walks a string forward with it. trim_white_space uses it forward from the start,
 * and backward from the end with help from previous_length. lower_for_ascii_match needs no
 * decoding and works on bytes alone.
 */
#include "core/runtime/settings.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace tarnix::settings {
namespace {

std::mutex& env_lock() {
  // Allocated and never deleted, so the lock is never destroyed and stays usable however late in
  // the process's exit a read or write comes.
  static std::mutex* lock = new std::mutex;  // never torn down
  return *lock;
}

// Decodes one character at text[i]; its length, or 0 when the bytes there are
// not valid UTF-8.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& out) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t b0 = byte(i);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t length;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    length = 2, min = 0x80, out = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, min = 0x800, out = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, out = b0 & 0x07;
  } else {
    return 0;
  }
  // A lead byte whose continuation bytes would run past the end of the text is invalid, rather
  // than read out of bounds.
  if (text.size() - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    const std::uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    out = (out << 6) | (b & 0x3F);
  }
  // The per-length minimum rejects overlong forms: C0 80 decodes to 0, which is below 0x80, so it
  // fails. Surrogates and values above U+10FFFF are rejected too.
  if (out < min || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return 0;
  return length;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the character that ends just before `end` (valid UTF-8 assumed).
std::size_t previous_length(std::string_view text, std::size_t end) {
  // Steps back over continuation bytes (10xxxxxx) to the lead byte. It stops at index 0, so a text
  // made only of continuation bytes cannot underflow.
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<std::uint8_t>(text[start]) & 0xC0) == 0x80) --start;
  return end - start;
}

}  // namespace

std::optional<std::string> read_env(const char* name) {
  std::lock_guard guard(env_lock());
  const char* value = std::getenv(name);
  // The value is copied while the lock is held, because a later setenv may invalidate the pointer
  // that getenv returned.
  if (!value) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> read_env_text(const char* name) {
  auto value = read_env(name);
  if (value && !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

bool write_env(const char* name, const std::string& value) {
  std::lock_guard guard(env_lock());
  return ::setenv(name, value.c_str(), 1) == 0;
}

void set_env_var_if_unset(const char* name, const std::string& value) {
  std::lock_guard guard(env_lock());
  const char* current = std::getenv(name);
  // A set but invalid UTF-8 value counts as unset and is overwritten. An empty value is valid text
  // and stays.
  if (current && is_valid_utf8(current)) return;
  (void)::setenv(name, value.c_str(), 1);  // a refusal leaves the variable as it was
}

bool is_valid_utf8(std::string_view text) {
  char32_t c;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = decode_utf8(text, i, c);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  char32_t c;
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t length = decode_utf8(text, begin, c);
    if (length == 0 || !is_white_space(c)) break;
    begin += length;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t length = previous_length(text, end);
    // The backward step trusts the bytes, so they are decoded again forward. Trimming stops unless
    // they form exactly one character of that length.
    if (decode_utf8(text, end - length, c) != length || !is_white_space(c)) break;
    end -= length;
  }
  return text.substr(begin, end - begin);
}

std::string lower_for_ascii_match(std::string_view text) {
  static constexpr std::string_view kKelvin = "\xE2\x84\xAA";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    // substr clamps near the end, so a tail shorter than three bytes simply fails to match. Each
    // Kelvin sign turns three bytes into one, so the output can be shorter than the input.
    if (text.substr(i, kKelvin.size()) == kKelvin) {
      out += 'k';
      i += kKelvin.size();
      continue;
    }
    const char ch = text[i++];
    out += (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch;
  }
  return out;
}

}  // namespace tarnix::settings
