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
// The readers work on a stretch of the input, [begin, end), of which begin[-1]
// must be readable: it is the byte before the stretch (any byte but CR at the
// start of the input). When `at_end` is false more input may follow `end`, and
// a record that reaches `end` without a line end is left unread: its bytes are
// read again once the rest is in. Positions are offsets from `begin`.
//
// Lines are counted as the reader passes them: every CR and every LF that
// does not follow a CR ends a line, so CR LF counts once, whether or not the
// two bytes are read in the same stretch.
//
// Errors carry the record number (0 is the header row), the offset of the
// record's first byte, the line ends before it and what went wrong. A record
// with the wrong field count is reported before invalid UTF-8 in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/table/csv/float_column.h"

namespace tarnix::table::csv {

// CR or LF: a byte that ends a record.
inline bool is_line_end(char c) { return c == '\r' || c == '\n'; }

struct RecordFault {
  enum class Kind { FieldCount, InvalidUtf8 };
  Kind kind = Kind::FieldCount;
  std::uint64_t record = 0;
  std::uint64_t byte = 0;
  std::uint64_t line = 0;  // the record's line, from 1 (the readers give the line ends before it)
  // FieldCount: the record's field count and the header row's.
  std::uint64_t found = 0;
  std::uint64_t expected = 0;
  // InvalidUtf8: the first invalid field (from 0) and its valid prefix length.
  std::uint64_t field = 0;
  std::uint64_t valid_up_to = 0;
};

// The reader's text for the fault.
std::string fault_text(const RecordFault& fault);

struct HeaderRow {
  // False when the first record has not ended by `end` and more input may follow.
  bool complete = false;
  std::vector<std::string> fields;  // empty: the input holds no record (or none yet)
  std::uint64_t start = 0;          // where the record begins (past the empty lines before it)
  std::uint64_t next = 0;           // where the data records begin
  std::uint64_t lines_before = 0;   // line ends before `start`
  std::uint64_t line_ends = 0;      // line ends before `next`
  std::optional<RecordFault> fault;
};

// Reads the first record. Its fields are collected only once it is complete.
HeaderRow read_header(const char* begin, const char* end, bool at_end);

// Finds where a record ends while its bytes come in, each byte looked at once
// however many times the record grows: the reader's rules for quotes and line
// ends, without collecting fields. Scans from the record's first byte, never a
// line end (past the empty lines before it).
class RecordEndScanner {
 public:
  // Scans the bytes of [begin, end) not scanned yet: true once the line end
  // that ends the record is among them. `begin` is the record's first byte,
  // and the bytes already scanned must not have changed.
  bool scan(const char* begin, const char* end);

 private:
  // Where the last byte scanned left the record: at the start of a field, in
  // an unquoted field (or past a quoted field's closing quote), inside a quoted
  // field, or right after a quote inside one (it closes the field unless
  // another quote follows).
  enum class State : unsigned char { FieldStart, Unquoted, Quoted, AfterQuote };
  State state_ = State::FieldStart;
  std::size_t scanned_ = 0;
};

struct RowsRead {
  std::uint64_t records = 0;         // records read (before the fault, if any)
  std::uint64_t consumed = 0;        // bytes read: up to a record left unread, else all
  std::uint64_t line_ends = 0;       // line ends in the bytes read
  std::optional<RecordFault> fault;  // its record counts from 0 within this stretch
};

// Reads the data records of [begin, end), which starts at a record (or at
// empty lines before one), appending field i of every record to columns[i]
// as a number (number_text.h). Stops at the first fault.
RowsRead read_rows(const char* begin, const char* end, bool at_end, std::span<FloatColumn> columns);

}  // namespace tarnix::table::csv
