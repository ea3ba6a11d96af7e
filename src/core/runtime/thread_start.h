// What every thread we start does before its first piece of work. A thread's
// first use of thread-local storage (ours, or the C++ runtime's exception
// state) and its first heap allocation take memory: the C library ends the
// process when thread-local storage cannot be had, and it reserves a heap of
// its own (64 MiB of address space) for a thread's first allocation. Done at
// start, both come before any limit the process sets later, so a worker that
// meets such a limit in a piece throws (std::bad_alloc, say) like any thread.
#pragma once

namespace tarnix {

// Sets up the calling thread: its thread-locals (the scratch arena's slot and
// exit hook among them, not its buffer), the C++ runtime's exception state and
// its first allocation. Safe to call more than once.
void prepare_started_thread() noexcept;

}  // namespace tarnix
