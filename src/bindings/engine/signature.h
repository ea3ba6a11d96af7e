// Compile-time text signatures: "add($self, other)", "zeros(shape, dtype=None)".
// A row's signature gives the callable's name, whether it has a receiver, its
// parameter names and how many of them are required; it is also the first line
// of the docstring, which the interpreter reports as the parameter list.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace tarnix::binding {

template <std::size_t N>
struct FixedString {
  char data[N]{};
  constexpr FixedString(const char (&text)[N]) { std::copy_n(text, N, data); }
  constexpr std::string_view view() const { return {data, N - 1}; }
};

inline constexpr std::size_t kMaxParameters = 12;

struct Signature {
  std::string_view text;
  std::string_view name;
  bool has_self = false;
  std::array<std::string_view, kMaxParameters> params{};
  std::size_t count = 0;
  std::size_t required = 0;
};

constexpr std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Parses "name($self, a, b=default)". Malformed text is a compile error
// (the constexpr evaluation reaches a throw).
constexpr Signature parse_signature(std::string_view text) {
  Signature sig;
  sig.text = text;
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos || text.back() != ')') throw "signature needs name(...)";
  sig.name = text.substr(0, open);
  std::string_view rest = text.substr(open + 1, text.size() - open - 2);
  bool seen_optional = false;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view item = trim(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    if (item == "$self") {
      if (sig.has_self || sig.count != 0) throw "$self must come first";
      sig.has_self = true;
      continue;
    }
    const std::size_t eq = item.find('=');
    const bool optional = eq != std::string_view::npos;
    if (optional) item = trim(item.substr(0, eq));
    if (!optional && seen_optional) throw "required parameter after an optional one";
    seen_optional = seen_optional || optional;
    if (sig.count == kMaxParameters) throw "too many parameters";
    sig.params[sig.count++] = item;
    if (!optional) sig.required = sig.count;
  }
  return sig;
}

}  // namespace tarnix::binding
