#include "core/runtime/thread_start.h"

#include <cstdlib>
#include <exception>

#include "core/runtime/arena.h"

namespace tarnix {

void prepare_started_thread() noexcept {
  // The C++ runtime's per-thread exception state, which a throw needs.
  static_cast<void>(std::uncaught_exceptions());
  // This module's thread-local block and the scratch arena's exit hook; the
  // arena's buffer waits for the thread's first use of it.
  scratch_arena_prepare_thread();
  // The thread's own heap.
  void* volatile first = std::malloc(64);
  std::free(first);
}

}  // namespace tarnix
