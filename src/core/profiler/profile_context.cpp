#include "core/profiler/profile_context.h"

namespace tarnix::profiler {
namespace {
// Freed with the thread.
thread_local std::optional<std::string> label;
}  // namespace

const std::optional<std::string>& thread_context() { return label; }

void set_thread_context(std::optional<std::string_view> text) {
  if (text) {
    label.emplace(*text);
  } else {
    label.reset();
  }
}

}  // namespace tarnix::profiler
