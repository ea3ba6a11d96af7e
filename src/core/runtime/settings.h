// Every environment read of the module goes through here, under one lock
// shared with our own environment writes.
#pragma once

#include <optional>
#include <string>

namespace tarnix::settings {

// The variable's value, or nothing when it is unset.
std::optional<std::string> read_env(const char* name);

}  // namespace tarnix::settings
