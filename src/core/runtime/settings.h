// Every environment read and write of the module goes through here, under one
// lock, so a read never races our own writes. Also the rules for environment
// texts: a value counts as text only when it is valid UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnix::settings {

// The variable's value, or nothing when it is unset.
std::optional<std::string> read_env(const char* name);

// The variable's value when it is set and valid UTF-8; nothing otherwise.
std::optional<std::string> read_env_text(const char* name);

// Sets the variable in the process environment. False when the system refuses
// (an invalid name, no memory); the caller decides whether that matters.
bool write_env(const char* name, const std::string& value);

// Writes the variable unless it already holds valid UTF-8 text (the empty text
// included). A refused write is ignored.
void set_env_var_if_unset(const char* name, const std::string& value);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view text);

// The text without leading and trailing Unicode White_Space characters
// (U+0009-000D, U+0020, U+0085, U+00A0, U+1680, U+2000-200A, U+2028, U+2029,
// U+202F, U+205F, U+3000). The text must be valid UTF-8.
std::string_view trim_white_space(std::string_view text);

// Lower case for comparing against ASCII words: ASCII letters are lowered and
// the Kelvin sign (U+212A, whose lower case is 'k') becomes 'k'. Any other
// character keeps its bytes; none of them lowers to ASCII alone, so a match
// against an ASCII word is the same as after full Unicode lowering.
std::string lower_for_ascii_match(std::string_view text);

}  // namespace tarnix::settings
