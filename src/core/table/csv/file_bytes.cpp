#include "core/table/csv/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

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
  for (;;) {
    if (bytes.size == capacity) {
      const std::size_t grown = capacity + std::max(capacity / 2, kBlock);
      char* larger = static_cast<char*>(std::realloc(bytes.data.get(), grown));
      if (!larger) return memory_error();
      bytes.data.release();
      bytes.data.reset(larger);
      capacity = grown;
    }
    const std::size_t want = std::min(capacity - static_cast<std::size_t>(bytes.size), std::size_t{1} << 30);
    const ssize_t got = ::read(file.fd, bytes.data.get() + bytes.size, want);
    if (got > 0) {
      bytes.size += static_cast<std::uint64_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      bytes.read_error = os_error_text(errno);
      break;
    }
  }
  return bytes;
}

}  // namespace tarnix::table::csv
