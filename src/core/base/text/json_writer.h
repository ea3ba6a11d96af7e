// A small pretty-printing JSON writer for our reports: objects indented by two
// spaces per level, "key": value entries one per line, "{}" for an empty object,
// no newline after the last "}".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

class JsonWriter {
 public:
  void begin_object();
  void end_object();
  // Starts an entry of the innermost object; its value follows.
  void key(std::string_view name);

  void string(std::string_view text);
  void integer(std::uint64_t value);
  void number(double value);
  void null();

  // An entry with its value: key(name) then the value.
  void entry(std::string_view name, std::string_view text);
  void entry(std::string_view name, std::uint64_t value);
  void entry(std::string_view name, double value);

  // The document written so far; the writer is left empty.
  std::string take();

 private:
  std::string out_;
  std::vector<std::size_t> entries_;  // entries written, per open object
};

// A string between double quotes: '"' and '\\' escaped, \b \t \n \f \r for
// those control characters, \u00XX for the other ones below 0x20; every other
// byte (UTF-8 included) unchanged.
void append_json_string(std::string& out, std::string_view text);

// A double as its shortest round-trip digits: plain decimal with at least one
// digit after the point ("0.0", "0.25", "100.0") when the decimal exponent of
// those digits is -5 to 15, else "d[.ddd]e<exp>" with no '+' ("1e16", "1.5e-7").
// A non-finite value is written null.
void append_json_number(std::string& out, double value);

}  // namespace tarnix
