// The byte-level CSV record reader: comma-separated fields, double-quote
// quoting with doubled quotes, records ended by CR, LF or CR LF, empty lines
// skipped, no trimming, every record as wide as the header row.
//
// Fields: a field that begins with '"' is quoted: it runs to the next single
// quote (delimiters and line ends included; two quotes stand for one), and
// whatever follows the closing quote up to the next delimiter or line end is
// appended as it is; a quote inside an unquoted field is an ordinary byte; a
// quoted field still open at the end of the input ends there. The last record
// may lack a line end.
//
// Errors carry the record number (0 is the header row), the offset of the
// record's first byte in the file and what went wrong; the line number is
// derived from the file's bytes only when an error is shown (line_of). A
// record with the wrong field count is reported before invalid UTF-8 in it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix::table::csv {

struct RecordFault {
  enum class Kind { FieldCount, InvalidUtf8 };
  Kind kind = Kind::FieldCount;
  std::uint64_t record = 0;
  std::uint64_t byte = 0;
  // FieldCount: the record's field count and the header row's.
  std::uint64_t found = 0;
  std::uint64_t expected = 0;
  // InvalidUtf8: the first invalid field (from 0) and its valid prefix length.
  std::uint64_t field = 0;
  std::uint64_t valid_up_to = 0;
};

// 1 + the line ends (CR, LF, or CR LF as one) in file[0, offset).
std::uint64_t line_of(std::string_view file, std::uint64_t offset) noexcept;

// The reader's text for the fault, with the record's line.
std::string fault_text(const RecordFault& fault, std::uint64_t line);

struct HeaderRow {
  std::vector<std::string> fields;  // empty: the input holds no record
  std::uint64_t next = 0;           // offset where the data records begin
  std::optional<RecordFault> fault;
};

// Reads the first record of file[start, ...) (start is past a byte order mark).
HeaderRow read_header(std::string_view file, std::uint64_t start);

struct RowsRead {
  std::uint64_t records = 0;         // records read (before the fault, if any)
  std::optional<RecordFault> fault;  // its record number counts from 0 within this piece
};

// Reads the data records of file[begin, end), which starts at a record (or at
// empty lines before one), appending field i of every record to columns[i]
// as a number (number_text.h). Stops at the first fault.
RowsRead read_rows(std::string_view file, std::uint64_t begin, std::uint64_t end,
                   std::span<std::vector<float>> columns);

}  // namespace tarnix::table::csv
