#include "core/runtime/thread_start.h"

#include <cstdlib>
#include <exception>

#include "core/runtime/arena.h"

namespace tarnix {

void prepare_started_thread() noexcept {
  // The C++ runtime's per-thread exception state, which a throw needs.
  static_cast<void>(std::uncaught_exceptions());
  // The scratch arena, and with it this module's thread-local block.
  static_cast<void>(scratch_arena_acquire());
  // The thread's own heap.
  void* volatile first = std::malloc(64);
  std::free(first);
}

}  // namespace tarnix
