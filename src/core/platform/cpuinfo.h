// The operating system's own description of the processors (/proc/cpuinfo).
#pragma once

#include <string>
#include <string_view>

namespace tarnix::platform {

// The value of the first "vendor_id" field of a /proc/cpuinfo text, without
// surrounding blanks; empty when there is none.
std::string first_vendor_id(std::string_view cpuinfo_text);

// The first processor's vendor identifier; empty when it cannot be read.
std::string first_processor_vendor_id();

}  // namespace tarnix::platform
