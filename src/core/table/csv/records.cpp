#include "core/table/csv/records.h"

#include <cstring>

#include "core/table/csv/number_text.h"
#include "core/table/csv/utf8.h"

namespace tarnix::table::csv {
namespace {

bool is_line_end(char c) { return c == '\r' || c == '\n'; }
bool ends_field(char c) { return c == ',' || is_line_end(c); }

const char* skip_empty_lines(const char* p, const char* end) {
  while (p != end && is_line_end(*p)) ++p;
  return p;
}

const char* find_field_end(const char* p, const char* end) {
  while (p != end && !ends_field(*p)) ++p;
  return p;
}

// A quoted field starting at its opening quote: its text into out; returns
// where the field ends (at a delimiter, a line end or the end).
const char* read_quoted(const char* p, const char* end, std::string& out) {
  out.clear();
  ++p;
  for (;;) {
    const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    if (!quote) {
      out.append(p, end);
      return end;
    }
    out.append(p, quote);
    p = quote + 1;
    if (p == end || *p != '"') break;
    out.push_back('"');
    ++p;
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

  std::optional<RecordFault> fault(std::uint64_t record, std::uint64_t byte) const {
    if (!first_invalid) return std::nullopt;
    RecordFault f;
    f.kind = RecordFault::Kind::InvalidUtf8;
    f.record = record;
    f.byte = byte;
    f.field = first_invalid->first;
    f.valid_up_to = first_invalid->second;
    return f;
  }
};

}  // namespace

std::uint64_t line_of(std::string_view file, std::uint64_t offset) noexcept {
  std::uint64_t line = 1;
  for (std::uint64_t i = 0; i < offset; ++i) {
    if (file[i] == '\n' || (file[i] == '\r' && (i + 1 >= file.size() || file[i + 1] != '\n'))) ++line;
  }
  return line;
}

std::string fault_text(const RecordFault& f, std::uint64_t line) {
  using std::to_string;
  if (f.kind == RecordFault::Kind::FieldCount) {
    return "CSV error: record " + to_string(f.record) + " (line: " + to_string(line) + ", byte: " + to_string(f.byte) +
           "): found record with " + to_string(f.found) + " fields, but the previous record has " +
           to_string(f.expected) + " fields";
  }
  return "CSV parse error: record " + to_string(f.record) + " (line " + to_string(line) + ", field: " +
         to_string(f.field) + ", byte: " + to_string(f.byte) + "): invalid utf-8: invalid UTF-8 in field " +
         to_string(f.field) + " near byte index " + to_string(f.valid_up_to);
}

HeaderRow read_header(std::string_view file, std::uint64_t start) {
  const char* const base = file.data();
  const char* const end = base + file.size();
  HeaderRow header;
  const char* p = skip_empty_lines(base + start, end);
  if (p == end) {
    header.next = file.size();
    return header;
  }
  const auto record_byte = static_cast<std::uint64_t>(p - base);
  Utf8Watch utf8;
  std::string field;
  for (;;) {
    const char* field_end;
    if (p != end && *p == '"') {
      field_end = read_quoted(p, end, field);
    } else {
      field_end = find_field_end(p, end);
      field.assign(p, field_end);
    }
    utf8.check(header.fields.size(), field);
    header.fields.push_back(std::move(field));
    p = field_end;
    if (p == end || *p++ != ',') break;
  }
  header.next = static_cast<std::uint64_t>(p - base);
  header.fault = utf8.fault(0, record_byte);
  return header;
}

RowsRead read_rows(std::string_view file, std::uint64_t begin, std::uint64_t end_offset,
                   std::span<std::vector<float>> columns) {
  const char* const base = file.data();
  const char* const end = base + end_offset;
  const std::uint64_t width = columns.size();
  RowsRead rows;
  std::string quoted;
  const char* p = base + begin;
  for (;;) {
    p = skip_empty_lines(p, end);
    if (p == end) break;
    const char* const record_start = p;
    Utf8Watch utf8;
    std::uint64_t field = 0;
    for (;;) {
      float value;
      const char* field_end;
      if (p != end && *p == '"') {
        field_end = read_quoted(p, end, quoted);
        value = number_from_text(quoted);
        utf8.check(field, quoted);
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
      if (p == end || *p++ != ',') break;
    }
    if (field != width) {
      RecordFault f;
      f.kind = RecordFault::Kind::FieldCount;
      f.record = rows.records;
      f.byte = static_cast<std::uint64_t>(record_start - base);
      f.found = field;
      f.expected = width;
      rows.fault = f;
      return rows;
    }
    if (auto fault = utf8.fault(rows.records, static_cast<std::uint64_t>(record_start - base))) {
      rows.fault = fault;
      return rows;
    }
    ++rows.records;
  }
  return rows;
}

}  // namespace tarnix::table::csv
