// read_csv: a comma-separated file as a DataFrame. The first record names the
// columns; every later record is a row, each field read as a single-precision
// number (number_text.h). Every column is Float32 with the labels "0" to
// rows - 1, stored under its header text, which is also its name; of repeated
// header texts the rightmost column remains. A UTF-8 byte order mark at the
// start is skipped. An empty file gives a frame without columns.
//
// Errors: OSError "Failed to open file: {}"; ValueError "Failed to read
// headers: {}" or "Failed to read record: {}" with the reader's text
// (records.h) or the system's read error; MemoryError; Interrupted when
// `stop` (asked on the calling thread while the input keeps it waiting, see
// FileSource) says so. Reading stops at the first error and returns no
// partial frame.
//
// The input is read front to back in blocks (input_blocks.h), so memory holds
// the columns being built and a few blocks, whatever the input's size. A large
// block without any quote character is split at line ends and read on the
// pool. A record longer than a block is held whole: its block grows a block at
// a time until the record's end is in (a RecordEndScanner, records.h, looks
// at each new byte once), the record is then read like any other, and the
// block goes back to the usual size. The result and any error (record number,
// line, byte) are those of a front-to-back read of the whole input, and a read
// failure is reported where such a read meets it: after the records that ended
// before it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/table/csv/input_blocks.h"
#include "core/table/data_frame.h"

namespace tarnix::table {

Result<DataFrame> read_csv(const std::string& path, csv::StopCheck stop = {});

namespace csv {

struct ReadOptions {
  std::size_t block_bytes = std::size_t{8} << 20;  // fresh bytes read per block
  // 0 chooses by size; 1 reads each block front to back; more splits every
  // quote-free block into that many pieces at line ends (to check the split
  // against the single read).
  std::size_t pieces = 0;
};

// The frame of everything the source gives. Every read of the source is made
// on the calling thread.
Result<DataFrame> read_frame(ByteSource& source, const ReadOptions& options = {});

// The frame of the bytes; `read_error` is the system's text when reading
// failed right after them.
Result<DataFrame> frame_from_bytes(std::string_view bytes, const std::optional<std::string>& read_error = std::nullopt,
                                   const ReadOptions& options = {});

}  // namespace csv
}  // namespace tarnix::table
