#include "core/table/hash_keys.h"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tarnix::table {
namespace {

// 16 bytes from getrandom. Should the source fail (it never blocks once the
// pool is initialised), the keys still must differ between runs: fall back to
// the clock and the thread's identity, which is weaker but keeps the order
// varying.
SipKeys draw_keys() noexcept {
  unsigned char bytes[16];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  SipKeys keys;
  if (got == sizeof bytes) {
    std::memcpy(&keys.k0, bytes, 8);
    std::memcpy(&keys.k1, bytes + 8, 8);
  } else {
    keys.k0 = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    keys.k1 = std::hash<std::thread::id>{}(std::this_thread::get_id()) ^ reinterpret_cast<std::uintptr_t>(&got);
  }
  return keys;
}

}  // namespace

SipKeys next_hash_keys() noexcept {
  thread_local SipKeys thread_keys = draw_keys();
  const SipKeys keys = thread_keys;
  thread_keys.k0 += 1;
  return keys;
}

}  // namespace tarnix::table
