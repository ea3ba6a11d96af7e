#include "core/table/csv/input_blocks.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tarnix::table::csv {
namespace {

// Space kept in front of the fresh bytes for the bytes carried over: the rest
// of a record, usually short.
constexpr std::size_t kRoom = std::size_t{1} << 16;
constexpr std::size_t kMaxRead = std::size_t{1} << 30;
// How long a read waits for bytes before it asks whether to stop.
constexpr int kWaitMilliseconds = 100;

Error open_failure(std::string text) { return os_error("Failed to open file: " + text); }

bool has_quote(const char* p, std::size_t n) { return n != 0 && std::memchr(p, '"', n) != nullptr; }

}  // namespace

std::string os_error_text(int code) {
  char buffer[256];
  const char* message = ::strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

Result<FileSource> FileSource::open(const std::string& path, StopCheck stop) {
  if (path.find('\0') != std::string::npos) return open_failure("file name contained an unexpected NUL byte");
  // Non-blocking, so that opening a FIFO does not wait for its writer: reads
  // wait in poll(2) instead, where they can be stopped. The flag belongs to
  // this descriptor alone.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return open_failure(os_error_text(errno));
  FileSource file(fd, std::move(stop));
  struct stat info;
  if (::fstat(fd, &info) != 0) return open_failure(os_error_text(errno));
  if (S_ISDIR(info.st_mode)) return open_failure(os_error_text(EISDIR));
  // Only advice for this descriptor: read ahead further.
  if (S_ISREG(info.st_mode)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return file;
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

// Waits in poll(2) until the descriptor has bytes, an end or an error (a FIFO
// that no writer has opened yet has none of these), then reads. A read on a
// FIFO without a writer would report the end at once, so reading always
// waits for poll's word first.
ByteSource::Read FileSource::read(char* out, std::size_t length) {
  for (;;) {
    pollfd wait{fd_, POLLIN, 0};
    const int ready = ::poll(&wait, 1, kWaitMilliseconds);
    if (ready < 0 && errno != EINTR) return {0, os_error_text(errno)};
    if (ready > 0) {
      const ssize_t got = ::read(fd_, out, std::min(length, kMaxRead));
      if (got >= 0) return {static_cast<std::size_t>(got), std::nullopt};
      if (errno != EAGAIN && errno != EINTR) return {0, os_error_text(errno)};
    }
    if (stop_ && stop_()) return {0, std::nullopt, true};
  }
}

ByteSource::Read MemorySource::read(char* out, std::size_t length) {
  if (bytes_.empty()) return {0, error_};
  const std::size_t count = std::min({length, chunk_, bytes_.size()});
  std::memcpy(out, bytes_.data(), count);
  bytes_.remove_prefix(count);
  return {count, std::nullopt};
}

bool restart(Block& block, std::size_t want) {
  if (block.room == 0) block.room = kRoom;
  if (want > SIZE_MAX - block.room) return false;
  const std::size_t needed = block.room + want;
  // Grown for a long record: back to the usual size.
  if (block.data.capacity() / 2 > needed) block.data.shrink(needed);
  if (!block.data.reserve(needed)) return false;
  block.begin = block.end = block.room;
  block.data.data()[block.room - 1] = '\0';
  block.ended = false;
  block.error.reset();
  block.stopped = false;
  block.quote = false;
  return true;
}

bool reserve(Block& block, std::size_t want) {
  return want <= SIZE_MAX - block.end && block.data.reserve(block.end + want);
}

void fill(Block& block, ByteSource& source, std::size_t want) {
  char* const fresh = block.data.data() + block.end;
  std::size_t got = 0;
  while (got < want) {
    ByteSource::Read read = source.read(fresh + got, want - got);
    if (read.error) {
      block.error = std::move(read.error);
      break;
    }
    if (read.stopped) {
      block.stopped = true;
      break;
    }
    if (read.count == 0) {
      block.ended = true;
      break;
    }
    got += read.count;
  }
  block.end += got;
  block.quote = block.quote || has_quote(fresh, got);
}

bool carry(const Block& from, std::size_t cut, Block& to) {
  const std::size_t tail = from.end - cut;
  if (tail + 1 > to.room) {
    // A long unfinished record: move the fresh bytes up to make space.
    const std::size_t room = tail + 1 + kRoom;
    const std::size_t fresh = to.end - to.room;
    if (fresh > SIZE_MAX - room || !to.data.reserve(room + fresh)) return false;
    std::memmove(to.data.data() + room, to.data.data() + to.room, fresh);
    to.room = room;
    to.end = room + fresh;
  }
  to.begin = to.room - tail;
  std::memcpy(to.data.data() + to.begin, from.at(cut), tail);
  to.data.data()[to.begin - 1] = *from.at(cut - 1);
  to.quote = to.quote || has_quote(from.at(cut), tail);
  return true;
}

bool join(Block& to, const Block& from) {
  const std::size_t fresh = from.end - from.room;
  if (!reserve(to, fresh)) return false;
  std::memcpy(to.data.data() + to.end, from.at(from.room), fresh);
  to.end += fresh;
  to.ended = from.ended;
  to.error = from.error;
  to.stopped = from.stopped;
  to.quote = to.quote || from.quote;
  return true;
}

}  // namespace tarnix::table::csv
