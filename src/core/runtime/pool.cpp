#include "core/runtime/pool.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "core/base/text/parse_decimal.h"
#include "core/runtime/settings.h"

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

struct Pool {
  std::size_t threads;
  // Lets TBB run more threads than it would pick by itself when T asks for it.
  tbb::global_control limit;
  tbb::task_arena arena;

  explicit Pool(std::size_t t)
      : threads(t),
        limit(tbb::global_control::max_allowed_parallelism, std::max<std::size_t>(t, affinity_cpu_count()) + 1),
        arena(static_cast<int>(t), 1) {}
};

std::once_flag pool_once;
std::atomic<Pool*> pool_instance{nullptr};  // never torn down

Pool& instance() {
  std::call_once(pool_once, [] {
    const auto num_threads = settings::read_env("RAYON_NUM_THREADS");
    const auto rs_num_cpus = settings::read_env("RAYON_RS_NUM_CPUS");
    const std::size_t t = resolve_thread_count(num_threads ? num_threads->c_str() : nullptr,
                                               rs_num_cpus ? rs_num_cpus->c_str() : nullptr, affinity_cpu_count());
    pool_instance.store(new Pool(t), std::memory_order_release);
  });
  return *pool_instance.load(std::memory_order_acquire);
}

}  // namespace

std::size_t thread_count() { return instance().threads; }

bool created() { return pool_instance.load(std::memory_order_acquire) != nullptr; }

void execute(FunctionRef<void()> body) {
  instance().arena.execute([&] { body(); });
}

void parallel_for(std::size_t n, std::size_t grain, FunctionRef<void(std::size_t, std::size_t)> body) {
  // Any use creates the pool, an empty one included, so that T is fixed by the
  // first operation whatever its size.
  Pool& p = instance();
  if (n == 0) return;
  grain = std::max<std::size_t>(grain, 1);
  if (n <= grain || p.threads == 1) {
    body(0, n);
    return;
  }
  p.arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, grain),
                      [&](const tbb::blocked_range<std::size_t>& r) { body(r.begin(), r.end()); });
  });
}

}  // namespace tarnix::pool
