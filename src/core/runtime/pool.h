// The process-wide work pool. It is created on first use with the thread count
// the environment gives at that moment and kept for the life of the process.
// All its threads are started then; T, the count that started (the calling
// thread included), decides the chunking (and so the values) of the random
// arrays.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tarnix::pool {

// Parses a thread-count variable: decimal digits with at most one leading '+',
// no blanks, within 64 bits. Anything else gives nothing.
std::optional<std::size_t> parse_count(std::string_view text);

// The thread count for the given variable values (null when unset) and the
// default: RAYON_NUM_THREADS when it parses to >= 1, the default when it is 0,
// else RAYON_RS_NUM_CPUS when it parses to >= 1, else the default. Capped.
std::size_t resolve_thread_count(const char* num_threads, const char* rs_num_cpus, std::size_t fallback);

inline constexpr std::size_t kMaxThreads = 65535;

// Processors in this process's affinity mask (at least 1).
std::size_t affinity_cpu_count();

// T: creates the pool on first call. When fewer threads start than the
// environment asks for, T is the count that did, and a notice says so once.
std::size_t thread_count();

// Whether the pool exists yet (it never goes away once it does).
bool created();

// A borrowed reference to a callable, so the pool's entry points need not be templates.
template <typename Signature>
class FunctionRef;
template <typename R, typename... Args>
class FunctionRef<R(Args...)> {
 public:
  template <typename F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef>)
  FunctionRef(F&& f) noexcept
      : object_(const_cast<void*>(static_cast<const void*>(&f))),
        call_([](void* o, Args... a) -> R { return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(a)...); }) {}
  R operator()(Args... a) const { return call_(object_, std::forward<Args>(a)...); }

 private:
  void* object_;
  R (*call_)(void*, Args...);
};

// The running thread's place in the pool: 1 to T - 1 on the workers, 0 on
// any other thread. The pieces of one loop that run at the same time have
// different places.
std::size_t current_slot();

// The most pieces per thread a loop is cut into, so that uneven pieces even out.
inline constexpr std::size_t kPiecesPerThread = 4;

// Splits [0, n) into even ranges of at least `grain` elements and runs
// body(begin, end) for each on the pool; the calling thread runs pieces too
// and returns when all are done, raising the first exception a piece threw.
// Work shorter than two ranges, and a loop started while another runs, stay on
// the calling thread. Workers that have just finished a loop watch for the
// next for a few tens of microseconds; sleeping ones are woken only for a loop
// long enough to repay the wake-up.
void parallel_for(std::size_t n, std::size_t grain, FunctionRef<void(std::size_t, std::size_t)> body);

}  // namespace tarnix::pool
