// Each thread's profile label, copied into every record its scopes make.
// Absent on a new thread; the empty text is a present label.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnix::profiler {

// The calling thread's label; other threads never see it.
const std::optional<std::string>& thread_context();

void set_thread_context(std::optional<std::string_view> label);

}  // namespace tarnix::profiler
