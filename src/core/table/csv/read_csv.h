// read_csv: a comma-separated file as a DataFrame. The first record names the
// columns; every later record is a row, each field read as a single-precision
// number (number_text.h). Every column is Float32 with the labels "0" to
// rows - 1, stored under its header text, which is also its name; of repeated
// header texts the rightmost column remains. A UTF-8 byte order mark at the
// start is skipped. An empty file gives a frame without columns.
//
// Errors: OSError "Failed to open file: {}"; ValueError "Failed to read
// headers: {}" or "Failed to read record: {}" with the reader's text
// (records.h) or the system's read error; MemoryError. Reading stops at the
// first error and returns no partial frame.
//
// Large files without any quote character are split at line ends and read on
// the pool; the result and any error (record number, line, byte) are those of
// a front-to-back read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/table/data_frame.h"

namespace tarnix::table {

Result<DataFrame> read_csv(const std::string& path);

namespace csv {

// The frame of the file's bytes. `pieces` 0 chooses by size; 1 reads front to
// back; more splits a quote-free input into that many pieces at line ends (to
// check the split against the single read). `read_error` is the system's text
// when reading stopped early after these bytes.
Result<DataFrame> frame_from_bytes(std::string_view file, const std::optional<std::string>& read_error = std::nullopt,
                                   std::size_t pieces = 0);

}  // namespace csv
}  // namespace tarnix::table
