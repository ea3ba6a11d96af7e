/*
 * Writes pretty-printed JSON into one string. begin_object pushes an entry counter. key bumps the
 * innermost counter to decide on a comma and indents by the number of open objects. end_object
 * pops the counter and closes on a new line only when entries were written. key and end_object
 * need an open object. Numbers are rewritten from the scientific form that to_chars produces.
 */
#include "core/base/text/json_writer.h"

#include <charconv>
#include <cmath>

namespace tarnix {
namespace {

void new_line(std::string& out, std::size_t depth) {
  out += '\n';
  out.append(depth * 2, ' ');
}

}  // namespace

void JsonWriter::begin_object() {
  out_ += '{';
  entries_.push_back(0);
}

void JsonWriter::end_object() {
  const std::size_t written = entries_.back();
  entries_.pop_back();
  // After the pop, entries_.size() is the parent's depth, so the '}' lines up with the key that
  // opened the object, and an empty object stays "{}".
  if (written != 0) new_line(out_, entries_.size());
  out_ += '}';
}

void JsonWriter::key(std::string_view name) {
  // Post-increment: the first entry of an object gets no comma, and every later one is preceded by
  // one.
  if (entries_.back()++ != 0) out_ += ',';
  new_line(out_, entries_.size());
  append_json_string(out_, name);
  out_ += ": ";
}

void JsonWriter::string(std::string_view text) { append_json_string(out_, text); }

void JsonWriter::integer(std::uint64_t value) {
  char text[24];
  out_.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void JsonWriter::number(double value) { append_json_number(out_, value); }

void JsonWriter::null() { out_ += "null"; }

void JsonWriter::entry(std::string_view name, std::string_view text) {
  key(name);
  string(text);
}

void JsonWriter::entry(std::string_view name, std::uint64_t value) {
  key(name);
  integer(value);
}

void JsonWriter::entry(std::string_view name, double value) {
  key(name);
  number(value);
}

std::string JsonWriter::take() {
  // Clearing the counters as well as moving out the text lets the writer start a new document.
  entries_.clear();
  return std::move(out_);
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\f': out += "\\f"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    // byte is unsigned, so UTF-8 bytes of 0x80 and above are not below 0x20 and are copied
    // unchanged.
    if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  out += '"';
}

void append_json_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // Zero is handled before to_chars, which would write "0e+00", so the sign and the ".0" are kept.
  if (value == 0.0) {
    out += std::signbit(value) ? "-0.0" : "0.0";
    return;
  }
  // Shortest round-trip digits as "[-]d[.ddd]e(+|-)xx".
  char text[40];
  // Scientific format with no precision gives the shortest digits that round-trip.
  const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  const char* p = text;
  if (*p == '-') out += *p++;
  char digits[20];
  int count = 0;
  digits[count++] = *p++;
  if (*p == '.') {
    for (++p; *p != 'e'; ++p) digits[count++] = *p;
  }
  ++p;  // 'e'
  // This consumes the sign character either way, so p then points at the exponent digits: "e-07"
  // reads 7, which is then negated.
  const bool negative_exponent = *p++ == '-';
  int exponent = 0;
  std::from_chars(p, end, exponent);
  if (negative_exponent) exponent = -exponent;

  // Decimal exponents from -5 to 15 are written plain; 1e16 gives exponent 16 and so "1e16", and
  // 1.5e-7 gives "1.5e-7".
  if (exponent < -5 || exponent > 15) {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out.append(digits + 1, static_cast<std::size_t>(count - 1));
    }
    out += 'e';
    char exp_text[8];
    out.append(exp_text, std::to_chars(exp_text, exp_text + sizeof exp_text, exponent).ptr);
  } else if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out.append(digits, static_cast<std::size_t>(count));
  } else if (count <= exponent + 1) {
    out.append(digits, static_cast<std::size_t>(count));
    out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
    out += ".0";
  } else {
    out.append(digits, static_cast<std::size_t>(exponent + 1));
    out += '.';
    out.append(digits + exponent + 1, static_cast<std::size_t>(count - exponent - 1));
  }
}

}  // namespace tarnix
