// The per-thread scratch arena: one zero-filled bump buffer per thread, created
// on the thread's first acquire, sized by TARNIX_ARENA_SIZE and freed when the
// thread ends. One operation at a time holds it; a holder may place at most one
// region in it and leaves it with the offset back at 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tarnix {

inline constexpr std::uint64_t kDefaultArenaSize = 1048576;

// The buffer size for a value of TARNIX_ARENA_SIZE (null when unset): a strict
// unsigned decimal (see parse_decimal_u64); anything unparsable gives the default.
// 0 means no buffer.
std::uint64_t scratch_arena_size(const char* env_value);

struct ScratchArena {
  std::intptr_t borrow = 0;  // 0 free, -1 taken
  std::byte* buffer = nullptr;
  std::size_t length = 0;  // 0 when there is no buffer
  // The size read when the arena was made, kept whether or not the heap
  // supplied a buffer of it (work that must not depend on which thread got
  // memory decides by this, not by `length`).
  std::uint64_t size = 0;
  std::size_t offset = 0;  // bytes in use; 0 whenever the arena is free
};

// Exclusive hold of the calling thread's arena for one operation; releasing it
// (explicitly or on destruction) puts the offset back to 0. An empty lease holds
// nothing: every request on it is refused.
class ScratchArenaLease {
 public:
  ScratchArenaLease() = default;
  explicit ScratchArenaLease(ScratchArena* arena) : arena_(arena) {}
  ScratchArenaLease(ScratchArenaLease&& other) noexcept : arena_(other.arena_) { other.arena_ = nullptr; }
  ScratchArenaLease& operator=(ScratchArenaLease&& other) noexcept;
  ScratchArenaLease(const ScratchArenaLease&) = delete;
  ScratchArenaLease& operator=(const ScratchArenaLease&) = delete;
  ~ScratchArenaLease();

  bool held() const { return arena_ != nullptr; }
  ScratchArena* arena() const { return arena_; }

 private:
  friend void scratch_arena_release(ScratchArenaLease& lease);
  ScratchArena* arena_ = nullptr;
};

// Readies the calling thread's slot without creating the arena: touches this
// module's thread-locals and registers the slot's clean-up at thread exit, the
// two things of a first acquire that need memory the arena's size does not
// govern. The size is still read, and the buffer made, on the first acquire.
void scratch_arena_prepare_thread() noexcept;

// Takes the calling thread's arena, creating it on the thread's first use. This
// is a try-acquire: when the arena is already taken on this thread (a piece of
// pool work that runs on a thread whose caller holds it) or the thread is
// ending, the lease is empty and the caller works without the arena.
ScratchArenaLease scratch_arena_acquire();

// A region of `length` bytes starting at the offset rounded up to 4 bytes, or an
// empty span when it does not fit (or the lease is empty); a refusal changes
// nothing. A granted region moves the offset to its end.
std::span<std::byte> scratch_arena_alloc(ScratchArenaLease& lease, std::size_t length);

// Ends the hold: offset 0, arena free. The buffer's bytes stay as they are.
void scratch_arena_release(ScratchArenaLease& lease);

// What the calling thread's arena looks like, without creating it.
struct ScratchArenaView {
  bool created = false;
  bool taken = false;
  std::size_t length = 0;
  std::size_t offset = 0;
  std::uint64_t size = 0;  // as read when made, buffer or not
};
ScratchArenaView scratch_arena_view();

// Arena buffers of all threads allocated and not yet freed.
std::size_t scratch_arena_live_buffers();

}  // namespace tarnix
