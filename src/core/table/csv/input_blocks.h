// The CSV reader's input, read front to back with read(2) (so pipes, FIFOs
// and terminals work as well as files), in blocks held in a buffer each. The
// reader parses one block while the next is read into the other buffer; the
// bytes of an unfinished record at the end of a block are carried to the
// front of the next, and a record longer than a block is read on into its own
// block, which grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/runtime/growing_buffer.h"

namespace tarnix::table::csv {

// The operating system's text for an error code: "{message} (os error {code})".
std::string os_error_text(int code);

// Asked now and then while the input keeps a read waiting (a FIFO that no
// writer has opened yet, a pipe whose writer stalls), on the thread that
// reads: true ends the read.
using StopCheck = std::function<bool()>;

// Where the bytes come from.
class ByteSource {
 public:
  struct Read {
    std::size_t count = 0;  // 0: the input has ended, or the read was stopped
    std::optional<std::string> error;
    bool stopped = false;  // the stop check ended the wait
  };

  virtual ~ByteSource() = default;
  // Up to `length` bytes into `out`, or the system's text for a failure.
  virtual Read read(char* out, std::size_t length) = 0;
};

// Whatever the system opens for reading by name: a file, a pipe, a FIFO, a
// device. Opening never waits (a FIFO is opened before it has a writer); a
// read that has to wait for bytes asks `stop` every tenth of a second, and at
// once when a signal interrupts the wait.
class FileSource final : public ByteSource {
 public:
  // OSError "Failed to open file: {}" for a path holding a NUL byte, a
  // directory, or any error the system reports.
  static Result<FileSource> open(const std::string& path, StopCheck stop = {});

  FileSource(FileSource&& other) noexcept : fd_(other.fd_), stop_(std::move(other.stop_)) { other.fd_ = -1; }
  FileSource& operator=(FileSource&&) = delete;
  ~FileSource() override;

  Read read(char* out, std::size_t length) override;

 private:
  FileSource(int fd, StopCheck stop) : fd_(fd), stop_(std::move(stop)) {}
  int fd_ = -1;
  StopCheck stop_;
};

// Bytes in memory, handed out at most `chunk` at a time (as a pipe does), then
// the end, or the failure with the given text when there is one.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string_view bytes, std::optional<std::string> error = std::nullopt,
                        std::size_t chunk = SIZE_MAX)
      : bytes_(bytes), error_(std::move(error)), chunk_(chunk == 0 ? 1 : chunk) {}

  Read read(char* out, std::size_t length) override;

 private:
  std::string_view bytes_;
  std::optional<std::string> error_;
  std::size_t chunk_;
};

// One buffer of input. [begin, end) are the bytes not parsed yet, and
// data[begin - 1] is the byte before them (a NUL before the input's first
// byte). Fresh bytes are read to `room` and after it; bytes carried over from
// the block before go just in front of `room`. From 1 MiB on a block is a
// mapping of its own (growing_buffer.h); one grown to hold a long record goes
// back to the usual size when it is next restarted.
struct Block {
  GrowingBuffer data;
  std::size_t room = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool ended = false;                // the input ends right after these bytes
  std::optional<std::string> error;  // reading failed right after these bytes
  bool stopped = false;              // the stop check ended reading after these bytes
  bool quote = false;                // a '"' among [begin, end)

  bool more() const { return !ended && !error && !stopped; }
  const char* at(std::size_t i) const { return data.data() + i; }
};

// The functions that place bytes return false when memory runs out.

// Empties the block for `want` fresh bytes (giving back what it grew beyond that).
bool restart(Block& block, std::size_t want);
// Makes space for `want` bytes after the block's end.
bool reserve(Block& block, std::size_t want);
// Reads up to `want` bytes after the block's end (their space reserved),
// fewer when the input ends or reading fails first.
void fill(Block& block, ByteSource& source, std::size_t want);
// Puts from[cut, from.end), and the byte before it, in front of the fresh
// bytes of `to`, which becomes the block that follows `from`.
bool carry(const Block& from, std::size_t cut, Block& to);
// Appends the fresh bytes of `from` (and what follows them) to `to`.
bool join(Block& to, const Block& from);

}  // namespace tarnix::table::csv
