#include "core/profiler/profile_context.h"

#include <utility>

namespace tarnix::profiler {
namespace {
// Freed with the thread.
thread_local std::optional<std::string> label;
}  // namespace

const std::optional<std::string>& thread_context() { return label; }

void set_profile_context(std::optional<std::string> text) { label = std::move(text); }

}  // namespace tarnix::profiler
