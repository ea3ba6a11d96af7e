#include "core/runtime/pool.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/text/parse_decimal.h"
#include "core/runtime/settings.h"
#include "core/runtime/thread_start.h"

namespace tarnix::pool {

std::optional<std::size_t> parse_count(std::string_view text) {
  static_assert(sizeof(std::size_t) == sizeof(std::uint64_t));
  return parse_decimal_u64(text);
}

std::size_t resolve_thread_count(const char* num_threads, const char* rs_num_cpus, std::size_t fallback) {
  auto pick = [&]() -> std::size_t {
    if (num_threads) {
      if (auto n = parse_count(num_threads)) return *n == 0 ? fallback : *n;
    }
    if (rs_num_cpus) {
      if (auto n = parse_count(rs_num_cpus); n && *n > 0) return *n;
    }
    return fallback;
  };
  return std::clamp<std::size_t>(pick(), 1, kMaxThreads);
}

std::size_t affinity_cpu_count() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<std::size_t>(n);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// Stack of each worker: the kernels keep their data on the heap, so a small
// stack leaves room for more threads where address space is short.
constexpr std::size_t kWorkerStack = std::size_t{2} << 20;
// Address space a worker may come to hold: its stack and the heap the C
// library reserves for a thread's first allocation (64 MiB on 64-bit Linux).
constexpr std::size_t kWorkerAddressSpace = kWorkerStack + (std::size_t{64} << 20);

// How many workers fit in half the address space the process has left under
// its limit; no bound without a limit. Threads that took it all would leave
// nothing for the arrays.
std::size_t workers_in_address_space() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
  std::size_t pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  const std::size_t used = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return used < limit.rlim_cur ? (limit.rlim_cur - used) / 2 / kWorkerAddressSpace : 0;
}

using Clock = std::chrono::steady_clock;

// How long a worker that ran out of pieces keeps looking for the next loop
// before it sleeps, and how long a caller whose pieces are all handed out
// watches for the last ones to finish before it sleeps: long enough to bridge
// the gap between two calls from one Python loop, short enough that an idle
// pool costs nothing after a blink.
constexpr std::chrono::microseconds kSpin{50};
// The least work that waking sleeping workers pays off for, and how many
// times the cost of a wake-up it must come to.
constexpr std::chrono::microseconds kWakeWorth{25};
constexpr int kWakeRepaid = 4;
// Work for which the caller wakes all sleepers at once, measured or counted
// in grains.
constexpr std::chrono::microseconds kWakeAllWorth{1000};
constexpr std::size_t kWakeAllGrains = 512;

inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Runs `ready` until it is true or `kSpin` has passed; whether it became true.
template <typename Ready>
bool spin_until(Ready ready) {
  const auto until = Clock::now() + kSpin;
  for (;;) {
    for (int i = 0; i < 16; ++i) {
      if (ready()) return true;
      cpu_relax();
    }
    if (Clock::now() >= until) return ready();
  }
}

// The workers' start: each waits here until the creator has counted how many
// could start and decided how many stay. Plain atomics: thousands of threads
// may wake at once here, and none should queue on a lock.
struct Startup {
  enum : std::uint32_t { kStarting, kDecided, kGo };
  std::atomic<std::uint32_t> phase{kStarting};  // kDecided: workers from index `staying` on end
  std::size_t staying = 0;                       // written before phase leaves kStarting
  std::atomic<std::uint32_t> answered{0};        // staying workers that took their place, or failed to
  std::atomic<std::uint32_t> joined{0};

  void advance(std::uint32_t to) {
    phase.store(to, std::memory_order_release);
    phase.notify_all();
  }
  void await(std::uint32_t at_least) {
    for (auto now = phase.load(std::memory_order_acquire); now < at_least; now = phase.load(std::memory_order_acquire))
      phase.wait(now, std::memory_order_acquire);
  }
};

struct Pool {
  std::size_t requested = 1;
  std::size_t threads = 1;  // the workers that took their place, and the caller
  // Workers that serve loops: none in a child process made by fork, which has
  // only the thread that forked; T stays, so results stay the same there.
  std::size_t serving = 0;
  pthread_key_t slot_key{};  // a worker's slot (1, 2, ...); unset on other threads
  // One loop at a time: a loop started while another runs (from inside a
  // piece, or from a second caller) runs on its own thread.
  std::atomic<bool> busy{false};
  Startup startup;

  // The running loop: [0, n) in pieces of `piece` elements. Written by its
  // caller before the loop is announced through `claims`, and left alone
  // until every piece has finished.
  std::size_t n = 0, piece = 1;
  const FunctionRef<void(std::size_t, std::size_t)>* body = nullptr;
  std::atomic<bool> failed{false};
  std::exception_ptr error;

  // The running loop's piece count (high half) and next piece (low half). A
  // thread owns the piece its increment returned while that is below the
  // count. Increments past the end claim nothing, and one that comes late,
  // after the caller announced the next loop, claims a piece of that loop,
  // whose description it then reads: so no thread reads a loop that may be
  // gone.
  alignas(64) std::atomic<std::uint64_t> claims{0};
  // Pieces of the running loop that have finished.
  alignas(64) std::atomic<std::uint32_t> finished{0};
  // Bumped for every loop: idle workers watch it, and sleep on it.
  alignas(64) std::atomic<std::uint32_t> epoch{0};

  // The caller's view of recent loops: when the last one ended, and the work
  // that loops since then could have handed to sleeping workers.
  Clock::time_point last_end{};
  Clock::duration owed{};
  // What waking a sleeper has recently cost the caller (a running average).
  Clock::duration wake_cost = std::chrono::microseconds(10);

  // Workers asleep, or about to be.
  alignas(64) std::atomic<std::uint32_t> sleeping{0};

  // Runs one piece of the running loop, if one is left unclaimed; whether it
  // did. After the first exception a claimed piece no longer runs its body,
  // but it still counts as finished.
  bool run_piece() noexcept {
    const std::uint64_t claim = claims.fetch_add(1, std::memory_order_acq_rel);
    const auto pieces = static_cast<std::uint32_t>(claim >> 32);
    const auto i = static_cast<std::uint32_t>(claim);
    if (i >= pieces) return false;
    if (!failed.load(std::memory_order_relaxed)) {
      try {
        const std::size_t begin = std::size_t{i} * piece;
        (*body)(begin, std::min(n, begin + piece));
      } catch (...) {
        if (!failed.exchange(true)) error = std::current_exception();
      }
    }
    if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == pieces) finished.notify_all();
    return true;
  }

  void run_pieces() noexcept {
    while (run_piece()) {
    }
  }

  // Pieces of the running loop not claimed yet.
  std::uint32_t unclaimed() const {
    const std::uint64_t claim = claims.load(std::memory_order_relaxed);
    const auto pieces = static_cast<std::uint32_t>(claim >> 32);
    return pieces - std::min(pieces, static_cast<std::uint32_t>(claim));
  }
};

Pool* starting = nullptr;  // the pool whose workers are starting (set under the creation lock)
std::atomic<Pool*> pool_instance{nullptr};  // never torn down

void after_fork_in_child() {
  if (Pool* p = pool_instance.load(std::memory_order_relaxed)) {
    p->serving = 0;
    p->busy.store(false, std::memory_order_relaxed);
  }
}

void answer(Startup& s) {
  s.answered.fetch_add(1, std::memory_order_release);
  s.answered.notify_all();
}

// A worker runs pieces of whatever loop is announced. Between loops it watches
// for the next one for a short while, then sleeps until a loop wakes it. The
// caller of a loop mostly wakes one sleeper, which costs it least; that one
// wakes the others while the caller already computes.
void serve(Pool& pool) {
  for (std::uint32_t seen = pool.epoch.load(std::memory_order_acquire);;) {
    if (!spin_until([&] { return pool.epoch.load(std::memory_order_acquire) != seen; })) {
      pool.sleeping.fetch_add(1, std::memory_order_seq_cst);
      pool.epoch.wait(seen, std::memory_order_seq_cst);
      pool.sleeping.fetch_sub(1, std::memory_order_relaxed);
      if (pool.unclaimed() > 1 && pool.sleeping.load(std::memory_order_relaxed) > 0) pool.epoch.notify_all();
    }
    seen = pool.epoch.load(std::memory_order_acquire);
    pool.run_pieces();
  }
}

// A staying worker sets itself up (thread_start.h) before it answers, so the
// pool is whole and every worker ready before the pool's first loop.
void* worker_main(void* arg) {
  const auto index = reinterpret_cast<std::uintptr_t>(arg);
  Pool& pool = *starting;
  Startup& s = pool.startup;
  s.await(Startup::kDecided);
  if (index >= s.staying) return nullptr;
  s.await(Startup::kGo);
  const std::uint32_t place = s.joined.fetch_add(1, std::memory_order_relaxed);
  if (pthread_setspecific(pool.slot_key, reinterpret_cast<void*>(std::uintptr_t{place} + 1)) != 0) {
    s.joined.fetch_sub(1, std::memory_order_relaxed);
    answer(s);
    return nullptr;
  }
  prepare_started_thread();
  answer(s);
  serve(pool);
  return nullptr;
}

// Starts up to `wanted` workers, noting their ids; stops at the first the
// system refuses. Signals stay with the interpreter's threads.
void start_workers(std::vector<pthread_t>& ids, std::size_t wanted) {
  pthread_attr_t attr;
  if (wanted == 0 || pthread_attr_init(&attr) != 0) return;
  pthread_attr_setstacksize(&attr, kWorkerStack);
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  for (pthread_t id; ids.size() < wanted;) {
    if (pthread_create(&id, &attr, worker_main, reinterpret_cast<void*>(std::uintptr_t{ids.size()})) != 0) break;
    ids.push_back(id);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pthread_attr_destroy(&attr);
}

// Ends the workers beyond the first `staying` and waits until they are gone,
// so their memory is back before the others join the pool; returns how many
// of those joined it.
std::size_t settle_workers(Startup& s, const std::vector<pthread_t>& ids, std::size_t staying) {
  s.staying = staying;
  s.advance(Startup::kDecided);
  for (std::size_t i = staying; i < ids.size(); ++i) pthread_join(ids[i], nullptr);
  for (std::size_t i = 0; i < staying; ++i) pthread_detach(ids[i]);
  s.advance(Startup::kGo);
  for (auto n = s.answered.load(std::memory_order_acquire); n < staying; n = s.answered.load(std::memory_order_acquire))
    s.answered.wait(n, std::memory_order_acquire);
  return s.joined.load(std::memory_order_relaxed);
}

std::size_t requested_threads() {
  const auto num_threads = settings::read_env("RAYON_NUM_THREADS");
  const auto rs_num_cpus = settings::read_env("RAYON_RS_NUM_CPUS");
  return resolve_thread_count(num_threads ? num_threads->c_str() : nullptr,
                              rs_num_cpus ? rs_num_cpus->c_str() : nullptr, affinity_cpu_count());
}

// The calling thread is one of the pool's threads; the others are workers
// started here, all before any work is handed over.
Pool* create() {
  auto pool = std::make_unique<Pool>();
  pool->requested = requested_threads();
  // Workers need a place to know themselves by, and a child made by fork must
  // know they are gone; without either, none starts.
  const bool placed = pthread_key_create(&pool->slot_key, nullptr) == 0 &&
                      pthread_atfork(nullptr, nullptr, after_fork_in_child) == 0;
  const std::size_t wanted = placed ? std::min(pool->requested - 1, workers_in_address_space()) : 0;
  std::vector<pthread_t> ids;
  ids.reserve(wanted);
  starting = pool.get();
  start_workers(ids, wanted);
  // A refusal means a limit of the whole process (memory mappings, tasks,
  // address space) was reached: half of what started stays, so that arrays
  // and other libraries' threads still find room.
  const std::size_t staying = ids.size() < wanted ? ids.size() / 2 : ids.size();
  pool->serving = settle_workers(pool->startup, ids, staying);
  pool->threads = 1 + pool->serving;
  if (pool->threads < pool->requested)
    std::fprintf(stderr, "[tarnix] work pool started %zu of %zu threads\n", pool->threads, pool->requested);
  return pool.release();
}

std::mutex creation;

// Creates the pool on first use. A creation that fails (no memory for the
// pool itself) raises and is tried again by the next call.
Pool& instance() {
  if (Pool* p = pool_instance.load(std::memory_order_acquire)) return *p;
  std::lock_guard guard(creation);
  if (!pool_instance.load(std::memory_order_relaxed)) pool_instance.store(create(), std::memory_order_release);
  return *pool_instance.load(std::memory_order_relaxed);
}

}  // namespace

std::size_t thread_count() { return instance().threads; }

bool created() { return pool_instance.load(std::memory_order_acquire) != nullptr; }

std::size_t current_slot() {
  const Pool* p = pool_instance.load(std::memory_order_acquire);
  return p && p->serving > 0 ? reinterpret_cast<std::uintptr_t>(pthread_getspecific(p->slot_key)) : 0;
}

void parallel_for(std::size_t n, std::size_t grain, FunctionRef<void(std::size_t, std::size_t)> body) {
  // Any use creates the pool, an empty one included, so that T is fixed by the
  // first operation whatever its size.
  Pool& p = instance();
  if (n == 0) return;
  // Pieces of at least `grain` elements, of even length.
  const std::size_t most = std::min(n / std::max<std::size_t>(grain, 1), p.threads * kPiecesPerThread);
  bool idle = false;
  if (most <= 1 || p.serving == 0 || !p.busy.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
    body(0, n);
    return;
  }
  struct Release {
    std::atomic<bool>& busy;
    ~Release() { busy.store(false, std::memory_order_release); }
  } release{p.busy};
  p.n = n;
  p.piece = n / most + (n % most != 0);
  const auto pieces = static_cast<std::uint32_t>((n - 1) / p.piece + 1);
  p.body = &body;
  p.failed.store(false, std::memory_order_relaxed);
  p.finished.store(0, std::memory_order_relaxed);
  p.claims.store(std::uint64_t{pieces} << 32, std::memory_order_release);
  // Workers that watch see the loop at once. Waking a sleeper costs the
  // caller ten microseconds or more (far more on a busy machine, where the
  // woken thread may take the caller's processor for a while), and the sleeper
  // comes later still: it is woken only once the caller's first pieces show
  // that the work its loops left to sleepers, one loop after the other, has
  // come to several times what the last wake-ups cost.
  p.epoch.fetch_add(1, std::memory_order_seq_cst);
  const bool sleepers = p.sleeping.load(std::memory_order_seq_cst) > 0;
  if (sleepers && (grain <= 1 || n / grain >= kWakeAllGrains)) {
    // A loop of whole chunks (no grain), whose first piece is a share of all
    // the work, or one plainly long (a grain is worth a microsecond or more):
    // measuring would hold the sleepers back for nothing.
    p.epoch.notify_all();
  } else if (sleepers) {
    const auto start = Clock::now();
    if (start - p.last_end > kSpin) p.owed = {};
    if (p.run_piece()) {
      const auto woken = Clock::now();
      p.owed += p.unclaimed() * (woken - start);
      if (p.owed >= kWakeAllWorth) {
        // A long loop wakes every sleeper itself rather than leave it to the
        // first one woken, which a busy machine may not run for a while.
        p.owed = {};
        p.epoch.notify_all();
      } else if (p.owed >= std::max<Clock::duration>(kWakeWorth, kWakeRepaid * p.wake_cost)) {
        p.owed = {};
        p.epoch.notify_one();
        p.wake_cost = (3 * p.wake_cost + (Clock::now() - woken)) / 4;
      } else if (p.owed >= kWakeWorth) {
        // One dear wake-up must not keep the workers asleep for good.
        p.wake_cost -= p.wake_cost / 8;
      }
    }
  }
  p.run_pieces();
  // Every piece is claimed; wait for those still running elsewhere.
  const auto done = [&] { return p.finished.load(std::memory_order_acquire) == pieces; };
  if (!spin_until(done))
    for (auto now = p.finished.load(std::memory_order_acquire); now != pieces;
         now = p.finished.load(std::memory_order_acquire))
      p.finished.wait(now, std::memory_order_acquire);
  p.last_end = Clock::now();
  if (p.failed.load(std::memory_order_relaxed)) std::rethrow_exception(std::exchange(p.error, nullptr));
}

}  // namespace tarnix::pool
