// The dedicated pool of the parallel matrix product: a small fixed set of
// threads named "tarnix-mm-0", "tarnix-mm-1", ..., started by the first call
// that needs it with that call's thread count and never resized or stopped.
#pragma once

#include <cstddef>

#include "core/runtime/pool.h"

namespace tarnix::matmul_pool {

// Runs body(0), ..., body(count - 1) and returns when all have finished,
// raising the first exception a piece threw. The calling thread takes pieces
// too. The first call starts `threads` workers, each set up before it returns; a
// worker that fails to start writes a "[tarnix] Failed to build Rayon
// ThreadPool for matmul: ..." notice to standard error, and that call then runs
// every piece on the calling thread. After fork() the child starts a pool of
// its own on its first call.
void run(std::size_t threads, std::size_t count, pool::FunctionRef<void(std::size_t)> body);

// Workers running (0 before the first call).
std::size_t worker_count();

}  // namespace tarnix::matmul_pool
