/*
 * Turns whole CSV fields into floats. number_from_text tries the inline fast path first; that path
 * falls back to read_decimal_prefix and fast_float. Only when no decimal begins the text does it
 * check for the infinity and NaN words. Any text left after a number makes the result kUnreadable.
 */
#include "core/table/csv/number_text.h"

#include <fast_float/fast_float.h>

#include <limits>

namespace tarnix::table::csv {
namespace {

// Uppercases only ASCII a to z, so upper_word must be given in capitals.
bool equals_ignoring_case(std::string_view text, std::string_view upper_word) noexcept {
  if (text.size() != upper_word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper_word[i]) return false;
  }
  return true;
}

}  // namespace

const char* read_decimal_prefix(const char* first, const char* last, float& value) noexcept {
  const char* p = first;
  bool negative = false;
  if (p != last && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // fast_float takes no '+' and reads words itself: hand it only text that
  // starts with a digit or a point.
  if (p == last || !((*p >= '0' && *p <= '9') || *p == '.')) return nullptr;
  const auto result = fast_float::from_chars(p, last, value);
  if (result.ec != std::errc()) return nullptr;
  // fast_float parsed the unsigned part, so negating afterwards keeps the sign of zero: "-0" gives
  // -0.0f.
  if (negative) value = -value;
  return result.ptr;
}

float number_from_text(std::string_view text) noexcept {
  const char* first = text.data();
  const char* last = first + text.size();
  float value;
  // A decimal followed by more text, such as "1.5x", gives kUnreadable rather than 1.5, and the
  // words are not checked.
  if (const char* end = read_decimal_prefix_fast(first, last, value)) return end == last ? value : kUnreadable;
  std::string_view word = text;
  bool negative = false;
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  if (equals_ignoring_case(word, "INF") || equals_ignoring_case(word, "INFINITY")) {
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  }
  // NAN without a sign, or with '+', gives kUnreadable itself; "-NAN" gives the same quiet NaN
  // with the sign bit set.
  if (equals_ignoring_case(word, "NAN")) return negative ? std::bit_cast<float>(std::uint32_t{0xFFC00000}) : kUnreadable;
  return kUnreadable;
}

}  // namespace tarnix::table::csv
