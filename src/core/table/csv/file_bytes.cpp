#include "core/table/csv/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <algorithm>
#include <cstring>

#include "core/runtime/pool.h"

namespace tarnix::table::csv {
namespace {

constexpr std::size_t kBlock = std::size_t{1} << 22;

struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

Error open_failure(std::string text) { return os_error("Failed to open file: " + text); }

// Fills out[0, length) from the file at offset; the count read (short at the
// end of the file), or -1 with errno set.
ssize_t read_at(int fd, char* out, std::size_t length, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t got = ::pread(fd, out + done, std::min(length - done, std::size_t{1} << 30),
                                static_cast<off_t>(offset + done));
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      return -1;
    }
  }
  return static_cast<ssize_t>(done);
}

// A large regular file is copied out of the page cache by several threads,
// block by block. False when any block fails or comes up short (the file
// changed); the caller then reads front to back, which meets the failure
// where a single reader would.
bool read_blocks_in_parallel(int fd, char* out, std::uint64_t size) {
  const std::uint64_t blocks = (size + kBlock - 1) / kBlock;
  std::atomic<bool> whole{true};
  pool::parallel_for(static_cast<std::size_t>(blocks), 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t b = first; b < last && whole.load(std::memory_order_relaxed); ++b) {
      const std::uint64_t offset = b * kBlock;
      const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - offset));
      if (read_at(fd, out + offset, length, offset) != static_cast<ssize_t>(length)) whole = false;
    }
  });
  return whole;
}

}  // namespace

std::string os_error_text(int code) {
  char buffer[256];
  const char* message = ::strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

Result<FileBytes> read_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) return open_failure("file name contained an unexpected NUL byte");
  FileDescriptor file;
  do {
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (file.fd < 0 && errno == EINTR);
  if (file.fd < 0) return open_failure(os_error_text(errno));
  struct stat info;
  if (::fstat(file.fd, &info) != 0) return open_failure(os_error_text(errno));
  if (S_ISDIR(info.st_mode)) return open_failure(os_error_text(EISDIR));

  // A regular file is read into a buffer of its size (plus one byte, to see
  // the end without growing); anything else grows block by block.
  std::size_t capacity = kBlock;
  if (S_ISREG(info.st_mode) && info.st_size > 0) capacity = static_cast<std::size_t>(info.st_size) + 1;
  FileBytes bytes;
  bytes.data.reset(static_cast<char*>(std::malloc(capacity)));
  if (!bytes.data) return memory_error();
  constexpr std::uint64_t kParallelRead = std::uint64_t{32} << 20;
  if (capacity > kParallelRead && pool::thread_count() > 1 &&
      read_blocks_in_parallel(file.fd, bytes.data.get(), capacity - 1)) {
    bytes.size = capacity - 1;
  }
  for (;;) {
    if (bytes.size == capacity) {
      const std::size_t grown = capacity + std::max(capacity / 2, kBlock);
      char* larger = static_cast<char*>(std::realloc(bytes.data.get(), grown));
      if (!larger) return memory_error();
      bytes.data.release();
      bytes.data.reset(larger);
      capacity = grown;
    }
    const std::size_t want = std::min(capacity - static_cast<std::size_t>(bytes.size), kBlock);
    const ssize_t got = read_at(file.fd, bytes.data.get() + bytes.size, want, bytes.size);
    if (got < 0) {
      bytes.read_error = os_error_text(errno);
      break;
    }
    bytes.size += static_cast<std::uint64_t>(got);
    if (static_cast<std::size_t>(got) < want) break;
  }
  return bytes;
}

}  // namespace tarnix::table::csv
