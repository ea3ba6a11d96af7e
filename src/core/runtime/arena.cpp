#include "core/runtime/arena.h"

#include <atomic>
#include <cstdlib>

#include "core/base/text/parse_decimal.h"
#include "core/runtime/settings.h"

namespace tarnix {
namespace {

enum class SlotState : std::uint8_t { NotCreated, Alive, Destroyed };

// Both are trivially destructible, so they stay readable while the thread's
// other thread_local objects are being destroyed.
thread_local SlotState slot_state = SlotState::NotCreated;
thread_local ScratchArena slot_arena;

std::atomic<std::size_t> live_buffers{0};

// Registered on the thread's first acquire; frees the buffer at thread exit.
struct SlotReaper {
  ~SlotReaper() {
    slot_state = SlotState::Destroyed;
    if (slot_arena.buffer) {
      std::free(slot_arena.buffer);
      slot_arena.buffer = nullptr;
      slot_arena.length = 0;
      live_buffers.fetch_sub(1, std::memory_order_relaxed);
    }
  }
};

// Registers the slot's reaper with the thread's exit actions, once per thread.
// Registering takes a little memory of the C++ runtime's, so a thread we start
// does it at its start, before any later limit.
void register_reaper() { static thread_local SlotReaper reaper; }

// The buffer a size can have: none for 0, for sizes no buffer can reach, and
// when the heap cannot supply it (every request is then refused).
void allocate_buffer(ScratchArena& arena, std::uint64_t size) {
  constexpr std::uint64_t kLargest = (std::uint64_t{1} << 63) - 1;
  arena.size = size;
  if (size == 0 || size > kLargest) return;
  auto* buffer = static_cast<std::byte*>(std::calloc(1, static_cast<std::size_t>(size)));
  if (!buffer) return;
  arena.buffer = buffer;
  arena.length = static_cast<std::size_t>(size);
  live_buffers.fetch_add(1, std::memory_order_relaxed);
}

// The calling thread's arena, created on first use; null once the thread is ending.
ScratchArena* scratch_arena_init() {
  switch (slot_state) {
    case SlotState::Alive:
      return &slot_arena;
    case SlotState::Destroyed:
      return nullptr;
    case SlotState::NotCreated:
      break;
  }
  register_reaper();
  const auto size_text = settings::read_env("TARNIX_ARENA_SIZE");
  allocate_buffer(slot_arena, scratch_arena_size(size_text ? size_text->c_str() : nullptr));
  slot_state = SlotState::Alive;
  return &slot_arena;
}

}  // namespace

void scratch_arena_prepare_thread() noexcept {
  if (slot_state == SlotState::NotCreated) register_reaper();
}

std::uint64_t scratch_arena_size(const char* env_value) {
  if (!env_value) return kDefaultArenaSize;
  return parse_decimal_u64(env_value).value_or(kDefaultArenaSize);
}

ScratchArenaLease& ScratchArenaLease::operator=(ScratchArenaLease&& other) noexcept {
  if (this != &other) {
    scratch_arena_release(*this);
    arena_ = other.arena_;
    other.arena_ = nullptr;
  }
  return *this;
}

ScratchArenaLease::~ScratchArenaLease() { scratch_arena_release(*this); }

ScratchArenaLease scratch_arena_acquire() {
  ScratchArena* arena = scratch_arena_init();
  if (!arena || arena->borrow != 0) return ScratchArenaLease();
  arena->borrow = -1;
  return ScratchArenaLease(arena);
}

std::span<std::byte> scratch_arena_alloc(ScratchArenaLease& lease, std::size_t length) {
  ScratchArena* arena = lease.arena();
  if (!arena) return {};
  const std::size_t start = (arena->offset + 3) & ~std::size_t{3};
  if (start > arena->length || length > arena->length - start) return {};
  arena->offset = start + length;
  return {arena->buffer + start, length};
}

void scratch_arena_release(ScratchArenaLease& lease) {
  if (!lease.arena_) return;
  lease.arena_->offset = 0;
  lease.arena_->borrow = 0;
  lease.arena_ = nullptr;
}

ScratchArenaView scratch_arena_view() {
  if (slot_state != SlotState::Alive) return {};
  return {true, slot_arena.borrow != 0, slot_arena.length, slot_arena.offset, slot_arena.size};
}

std::size_t scratch_arena_live_buffers() { return live_buffers.load(std::memory_order_relaxed); }

}  // namespace tarnix
