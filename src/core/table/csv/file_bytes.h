// Reading a whole file into memory, in large blocks.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace tarnix::table::csv {

struct FreeDeleter {
  void operator()(char* p) const noexcept { std::free(p); }
};

struct FileBytes {
  std::unique_ptr<char, FreeDeleter> data;
  std::uint64_t size = 0;
  // Set when reading stopped early: "{message} (os error {code})"; the bytes
  // before the failure are kept.
  std::optional<std::string> read_error;

  std::string_view view() const { return {data.get(), static_cast<std::size_t>(size)}; }
};

// The operating system's text for an error code: "{message} (os error {code})".
std::string os_error_text(int code);

// Opens and reads the file. Opening fails (OSError "Failed to open file: {}")
// for a path holding a NUL byte, a directory, or any error the system reports;
// MemoryError when the bytes cannot be held.
Result<FileBytes> read_file(const std::string& path);

}  // namespace tarnix::table::csv
