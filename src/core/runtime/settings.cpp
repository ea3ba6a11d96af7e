#include "core/runtime/settings.h"

#include <cstdlib>
#include <mutex>

namespace tarnix::settings {
namespace {

std::mutex& env_lock() {
  static std::mutex* lock = new std::mutex;  // never torn down
  return *lock;
}

}  // namespace

std::optional<std::string> read_env(const char* name) {
  std::lock_guard guard(env_lock());
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace tarnix::settings
