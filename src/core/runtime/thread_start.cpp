#include "core/runtime/thread_start.h"

#include <cstdlib>
#include <new>

#include "core/runtime/arena.h"

namespace tarnix {

void prepare_started_thread() noexcept {
  // One exception thrown and caught: the runtime's per-thread exception state
  // and the unwinder are then in place.
  try {
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  // The scratch arena, and with it this module's thread-local block.
  static_cast<void>(scratch_arena_acquire());
  // The thread's own heap.
  void* volatile first = std::malloc(64);
  std::free(first);
}

}  // namespace tarnix
