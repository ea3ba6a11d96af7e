/*
 * Reads the processor description text and returns the value of its first vendor_id field,
 * scanning one line at a time; the file reader passes the whole file to the parser, so the parser
 * works on any text.
 */
#include "core/platform/cpuinfo.h"

#include <fstream>
#include <sstream>

namespace tarnix::platform {
namespace {

std::string_view trim_blanks(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // Example: "  GenuineIntel \t" has its first non-blank at 2 and its last at 13, so 12 characters
  // are kept.
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string first_vendor_id(std::string_view text) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && trim_blanks(line.substr(0, colon)) == "vendor_id")
      return std::string(trim_blanks(line.substr(colon + 1)));
    // The last line has no newline; without this break, remove_prefix(npos + 1) would wrap to
    // remove_prefix(0) and the loop would never end.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return {};
}

std::string first_processor_vendor_id() {
  std::ifstream in("/proc/cpuinfo");
  // A missing or unreadable file gives the empty text, the same as a text with no vendor_id.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return first_vendor_id(text.str());
}

}  // namespace tarnix::platform
