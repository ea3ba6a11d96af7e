#include "core/table/csv/records.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "core/runtime/growing_buffer.h"
#include "core/table/csv/number_text.h"
#include "core/table/csv/utf8.h"

namespace tarnix::table::csv {
namespace {

bool ends_field(char c) { return c == ',' || is_line_end(c); }

// Whether the byte at p ends a line (p[-1] is readable). No branches, so
// that loops over it become vector code.
bool counts_as_line_end(const char* p) { return (*p == '\r') | ((*p == '\n') & (p[-1] != '\r')); }

const char* skip_empty_lines(const char* p, const char* end, std::uint64_t& line_ends) {
  for (; p != end && is_line_end(*p); ++p) line_ends += counts_as_line_end(p);
  return p;
}

// Counted 255 bytes at a time into one byte: the compiler adds 16 bytes at
// once (a long quoted field is counted at the speed of memory).
std::uint64_t line_ends_in(const char* p, const char* end) {
  std::uint64_t count = 0;
  while (p != end) {
    const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(end - p), 255);
    unsigned char run = 0;
    for (std::size_t i = 0; i < length; ++i) run = static_cast<unsigned char>(run + counts_as_line_end(p + i));
    count += run;
    p += length;
  }
  return count;
}

const char* find_field_end(const char* p, const char* end) {
  while (p != end && !ends_field(*p)) ++p;
  return p;
}

// A field's text: the input's bytes where they lie, or a copy made where the
// text differs from them (a long copy is a mapping of its own, see
// growing_buffer.h). Kept from field to field.
class FieldText {
 public:
  void refer(const char* first, const char* last) noexcept { text_ = {first, static_cast<std::size_t>(last - first)}; }
  // Empties the copy, to be appended to.
  void clear() noexcept {
    size_ = 0;
    text_ = {};
  }
  void append(const char* first, const char* last) {
    const auto count = static_cast<std::size_t>(last - first);
    if (count == 0) return;
    if (count > buffer_.capacity() - size_ && (count > SIZE_MAX - size_ || !buffer_.reserve(size_ + count))) {
      throw std::bad_alloc();
    }
    std::memcpy(buffer_.data() + size_, first, count);
    size_ += count;
    text_ = {buffer_.data(), size_};
  }
  void push_back(char c) { append(&c, &c + 1); }
  std::string_view view() const noexcept { return text_; }

 private:
  GrowingBuffer buffer_;
  std::size_t size_ = 0;
  std::string_view text_;
};

const char* find_quote(const char* p, const char* end) {
  const void* quote = std::memchr(p, '"', static_cast<std::size_t>(end - p));
  return quote ? static_cast<const char*>(quote) : end;
}

// A quoted field starting at its opening quote: its text into out; returns
// where the field ends (at a delimiter, a line end or the end). Most quoted
// fields hold no doubled quote and end at their closing quote: their text is
// not copied.
const char* read_quoted(const char* p, const char* end, FieldText& out) {
  ++p;
  const char* quote = find_quote(p, end);
  if (quote == end || quote + 1 == end || ends_field(quote[1])) {
    out.refer(p, quote);
    return quote == end ? end : quote + 1;
  }
  out.clear();
  for (;;) {
    if (quote == end) {
      out.append(p, end);
      return end;
    }
    out.append(p, quote);
    p = quote + 1;
    if (p == end || *p != '"') break;
    out.push_back('"');
    quote = find_quote(++p, end);
  }
  const char* field_end = find_field_end(p, end);
  out.append(p, field_end);
  return field_end;
}

// The per-record UTF-8 state: the first invalid field, kept until the field
// count has been checked.
struct Utf8Watch {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> first_invalid;

  void check(std::uint64_t field, std::string_view bytes) {
    if (first_invalid || is_ascii(bytes)) return;
    const std::size_t valid = utf8_valid_prefix(bytes);
    if (valid != bytes.size()) first_invalid.emplace(field, valid);
  }

  std::optional<RecordFault> fault(std::uint64_t record, std::uint64_t byte, std::uint64_t line) const {
    if (!first_invalid) return std::nullopt;
    RecordFault f;
    f.kind = RecordFault::Kind::InvalidUtf8;
    f.record = record;
    f.byte = byte;
    f.line = line;
    f.field = first_invalid->first;
    f.valid_up_to = first_invalid->second;
    return f;
  }
};

struct RecordEnd {
  const char* next;  // past the line end, or `end`
  std::uint64_t line_ends;
};

// Reads the header record at p into `fields`.
RecordEnd read_header_fields(const char* p, const char* end, std::vector<std::string>& fields, Utf8Watch& utf8) {
  FieldText field;
  std::uint64_t line_ends = 0;
  for (;;) {
    const char* field_end;
    if (p != end && *p == '"') {
      field_end = read_quoted(p, end, field);
      line_ends += line_ends_in(p + 1, field_end);
    } else {
      field_end = find_field_end(p, end);
      field.refer(p, field_end);
    }
    utf8.check(fields.size(), field.view());
    fields.emplace_back(field.view());
    p = field_end;
    if (p == end) return {p, line_ends};
    // The byte before a line end that ends a record is never a CR.
    if (*p++ != ',') return {p, line_ends + 1};
  }
}

}  // namespace

bool RecordEndScanner::scan(const char* begin, const char* end) {
  const char* p = begin + scanned_;
  bool ended = false;
  while (p != end && !ended) {
    switch (state_) {
      case State::FieldStart:
        if (*p == '"') {
          state_ = State::Quoted;
          ++p;
        } else {
          state_ = State::Unquoted;
        }
        break;
      case State::Unquoted:
        p = find_field_end(p, end);
        if (p != end) {
          ended = *p++ != ',';
          state_ = State::FieldStart;
        }
        break;
      case State::Quoted:
        p = find_quote(p, end);
        if (p != end) {
          ++p;
          state_ = State::AfterQuote;
        }
        break;
      case State::AfterQuote:
        if (*p == '"') {
          ++p;
          state_ = State::Quoted;
        } else {
          state_ = State::Unquoted;
        }
        break;
    }
  }
  scanned_ = static_cast<std::size_t>(p - begin);
  return ended;
}

std::string fault_text(const RecordFault& f) {
  using std::to_string;
  if (f.kind == RecordFault::Kind::FieldCount) {
    return "CSV error: record " + to_string(f.record) + " (line: " + to_string(f.line) + ", byte: " +
           to_string(f.byte) + "): found record with " + to_string(f.found) + " fields, but the previous record has " +
           to_string(f.expected) + " fields";
  }
  return "CSV parse error: record " + to_string(f.record) + " (line " + to_string(f.line) + ", field: " +
         to_string(f.field) + ", byte: " + to_string(f.byte) + "): invalid utf-8: invalid UTF-8 in field " +
         to_string(f.field) + " near byte index " + to_string(f.valid_up_to);
}

HeaderRow read_header(const char* begin, const char* end, bool at_end) {
  HeaderRow header;
  const char* p = skip_empty_lines(begin, end, header.lines_before);
  header.start = static_cast<std::uint64_t>(p - begin);
  header.next = header.start;
  header.line_ends = header.lines_before;
  if (p == end) {
    header.complete = at_end;
    return header;
  }
  // Find the record's end first, so that a record still growing costs no copies.
  if (!RecordEndScanner().scan(p, end) && !at_end) return header;
  Utf8Watch utf8;
  const RecordEnd found = read_header_fields(p, end, header.fields, utf8);
  header.complete = true;
  header.next = static_cast<std::uint64_t>(found.next - begin);
  header.line_ends += found.line_ends;
  header.fault = utf8.fault(0, header.start, header.lines_before);
  return header;
}

RowsRead read_rows(const char* begin, const char* end, bool at_end, std::span<FloatColumn> columns) {
  const std::uint64_t width = columns.size();
  RowsRead rows;
  FieldText quoted;
  const char* p = begin;
  for (;;) {
    p = skip_empty_lines(p, end, rows.line_ends);
    if (p == end) break;
    const char* const record_start = p;
    const std::uint64_t lines_before = rows.line_ends;
    Utf8Watch utf8;
    std::uint64_t field = 0;
    bool ended = false;
    for (;;) {
      float value;
      const char* field_end;
      if (p != end && *p == '"') {
        field_end = read_quoted(p, end, quoted);
        rows.line_ends += line_ends_in(p + 1, field_end);
        value = number_from_text(quoted.view());
        utf8.check(field, quoted.view());
      } else {
        // Most fields are plain numbers: read one and see whether the field
        // ends right after it; anything else goes by the text rules.
        field_end = read_decimal_prefix_fast(p, end, value);
        if (!field_end || (field_end != end && !ends_field(*field_end))) {
          field_end = find_field_end(p, end);
          const std::string_view text(p, static_cast<std::size_t>(field_end - p));
          value = number_from_text(text);
          utf8.check(field, text);
        }
      }
      if (field < width) columns[field].push_back(value);
      ++field;
      p = field_end;
      if (p == end) break;
      if (*p++ != ',') {
        ended = true;
        ++rows.line_ends;
        break;
      }
    }
    const auto record_byte = static_cast<std::uint64_t>(record_start - begin);
    if (!ended && !at_end) {
      // The record may go on in the bytes that follow: it is read again then.
      for (std::uint64_t i = 0; i < std::min(field, width); ++i) columns[i].pop_back();
      rows.line_ends = lines_before;
      rows.consumed = record_byte;
      return rows;
    }
    if (field != width) {
      RecordFault f;
      f.kind = RecordFault::Kind::FieldCount;
      f.record = rows.records;
      f.byte = record_byte;
      f.line = lines_before;
      f.found = field;
      f.expected = width;
      rows.fault = f;
      return rows;
    }
    if (auto fault = utf8.fault(rows.records, record_byte, lines_before)) {
      rows.fault = fault;
      return rows;
    }
    ++rows.records;
  }
  rows.consumed = static_cast<std::uint64_t>(end - begin);
  return rows;
}

}  // namespace tarnix::table::csv
