#include "core/linalg/matmul_pool.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <new>

#include "core/runtime/thread_start.h"

namespace tarnix::matmul_pool {
namespace {

// One call's pieces. It lives on the caller's stack: workers touch it only
// under the pool's lock, and the caller returns only once `finished` reached
// `count` under that lock, after which no worker refers to it.
struct Batch {
  pool::FunctionRef<void(std::size_t)> body;
  std::size_t count;
  std::size_t next = 0;
  std::size_t finished = 0;
  std::exception_ptr error;  // the first a piece threw; the caller raises it
};

struct Pool {
  std::mutex mutex;
  std::condition_variable work;
  std::condition_variable done;
  std::deque<Batch*> queue;
  std::condition_variable ready;
  std::size_t workers = 0;
  std::size_t prepared = 0;  // workers set up and waiting for work
  std::size_t retiring = 0;  // workers asked to end before taking more work
  bool started = false;
};

// Never destroyed: the workers may still wait on it while the process exits.
Pool& the_pool() {
  static Pool* pool = new Pool;
  return *pool;
}

// Takes the next piece of the front batch; the batch leaves the queue with its
// last piece. Called with the lock held.
std::size_t claim(Pool& p, Batch& b) {
  const std::size_t piece = b.next++;
  if (b.next == b.count) {
    auto at = std::find(p.queue.begin(), p.queue.end(), &b);
    if (at != p.queue.end()) p.queue.erase(at);
  }
  return piece;
}

// Runs one claimed piece without the lock; the lock is held again on return.
void run_piece(Pool& p, Batch& b, std::size_t piece, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  std::exception_ptr error;
  try {
    b.body(piece);
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  if (error && !b.error) b.error = std::move(error);
  if (++b.finished == b.count) p.done.notify_all();
}

void* worker_main(void*) {
  prepare_started_thread();
  Pool& p = the_pool();
  std::unique_lock lock(p.mutex);
  ++p.prepared;
  p.ready.notify_all();
  for (;;) {
    p.work.wait(lock, [&] { return !p.queue.empty() || p.retiring > 0; });
    if (p.retiring > 0) {
      --p.retiring;
      --p.prepared;
      p.ready.notify_all();
      return nullptr;
    }
    Batch& b = *p.queue.front();
    run_piece(p, b, claim(p, b), lock);
  }
}

// The child of a fork() has none of the parent's workers: it forgets them and
// starts its own pool on first use. The lock is held across fork() so the
// child never inherits it taken by a thread that does not exist there.
void before_fork() { the_pool().mutex.lock(); }
void after_fork_parent() { the_pool().mutex.unlock(); }
void after_fork_child() {
  Pool& p = the_pool();
  // Waiters of the parent's condition variables do not exist here: start them
  // afresh rather than destroy them.
  new (&p.work) std::condition_variable;
  new (&p.done) std::condition_variable;
  new (&p.ready) std::condition_variable;
  p.queue.clear();
  p.workers = 0;
  p.prepared = 0;
  p.retiring = 0;
  p.started = false;
  p.mutex.unlock();
}

// Starts the workers on the first call; false when one failed to start: the
// notice is written and half of the workers already running end again, so
// that the refusal leaves the process room for its other threads and memory;
// the rest serve later products. Either way it returns once the workers that
// stay are set up (thread_start.h). Lock held.
bool start_once(Pool& p, std::size_t threads, std::unique_lock<std::mutex>& lock) {
  if (p.started) return true;
  p.started = true;
  static std::once_flag fork_handlers;
  std::call_once(fork_handlers, [] { pthread_atfork(before_fork, after_fork_parent, after_fork_child); });
  const std::size_t wanted = std::clamp<std::size_t>(threads, 1, pool::kMaxThreads);
  const auto settled = [&] {
    p.ready.wait(lock, [&] { return p.retiring == 0 && p.prepared == p.workers; });
  };
  for (std::size_t i = 0; i < wanted; ++i) {
    pthread_t thread;
    const int rc = pthread_create(&thread, nullptr, worker_main, nullptr);
    if (rc != 0) {
      std::fprintf(stderr, "[tarnix] Failed to build Rayon ThreadPool for matmul: %s\n", std::strerror(rc));
      std::fflush(stderr);
      p.retiring = p.workers - p.workers / 2;
      p.workers /= 2;
      p.work.notify_all();
      settled();
      return false;
    }
    // Named here, so every name is in place when the first product returns.
    char name[16];  // the kernel keeps 15 characters of a thread's name
    std::snprintf(name, sizeof name, "tarnix-mm-%zu", i);
    pthread_setname_np(thread, name);
    pthread_detach(thread);
    ++p.workers;
  }
  settled();
  return true;
}

}  // namespace

void run(std::size_t threads, std::size_t count, pool::FunctionRef<void(std::size_t)> body) {
  if (count == 0) return;
  Pool& p = the_pool();
  Batch batch{body, count, 0, 0, nullptr};
  std::unique_lock lock(p.mutex);
  const bool use_workers = start_once(p, threads, lock) && p.workers > 0 && count > 1;
  if (use_workers) {
    p.queue.push_back(&batch);
    for (std::size_t i = 1; i < count; ++i) p.work.notify_one();
  }
  while (batch.next < batch.count) run_piece(p, batch, claim(p, batch), lock);
  p.done.wait(lock, [&] { return batch.finished == batch.count; });
  if (batch.error) std::rethrow_exception(batch.error);
}

std::size_t worker_count() {
  Pool& p = the_pool();
  std::lock_guard lock(p.mutex);
  return p.workers;
}

}  // namespace tarnix::matmul_pool
