#include "core/table/csv/read_csv.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/runtime/pool.h"
#include "core/table/csv/file_bytes.h"
#include "core/table/csv/records.h"

namespace tarnix::table {
namespace csv {
namespace {

constexpr std::uint64_t kParallelBytes = std::uint64_t{8} << 20;
constexpr std::uint64_t kPieceBytes = std::uint64_t{1} << 20;

Error header_error(const std::string& text) { return value_error("Failed to read headers: " + text); }
Error record_error(const std::string& text) { return value_error("Failed to read record: " + text); }

std::string shown(std::string_view file, const RecordFault& fault) {
  return fault_text(fault, line_of(file, fault.byte));
}

struct Piece {
  std::uint64_t begin = 0, end = 0;
  std::vector<std::vector<float>> columns;
  RowsRead read;
  bool out_of_memory = false;
};

// Piece boundaries: each just past a line end, so that every piece starts at
// a record (no quote can make a line end part of a field here).
std::vector<Piece> split(std::string_view file, std::uint64_t begin, std::uint64_t end, std::size_t count) {
  std::vector<Piece> pieces;
  std::uint64_t start = begin;
  for (std::size_t i = 1; i <= count && start < end; ++i) {
    std::uint64_t stop = end;
    if (i < count) {
      stop = std::max(start, begin + (end - begin) / count * i);
      while (stop < end && file[stop] != '\n' && file[stop] != '\r') ++stop;
      if (stop < end) ++stop;
    }
    if (stop > start) pieces.push_back(Piece{start, stop, {}, {}, false});
    start = stop;
  }
  return pieces;
}

std::size_t choose_pieces(std::string_view file, std::uint64_t begin, std::uint64_t end) {
  const std::uint64_t bytes = end - begin;
  if (bytes < kParallelBytes) return 1;
  if (std::memchr(file.data() + begin, '"', bytes)) return 1;
  const std::size_t threads = pool::thread_count();
  if (threads < 2) return 1;
  return static_cast<std::size_t>(std::min<std::uint64_t>(threads * 4, bytes / kPieceBytes));
}

// About how many records the bytes hold, from the line length of a sample at
// their start (a little over, so that the columns rarely grow).
std::size_t expected_records(std::string_view bytes) {
  const std::string_view sample = bytes.substr(0, 1 << 16);
  const auto lines = static_cast<std::size_t>(std::count(sample.begin(), sample.end(), '\n')) + 1;
  return bytes.size() / std::max<std::size_t>(sample.size() / lines, 1) * 9 / 8 + 16;
}

void read_piece(std::string_view file, Piece& piece, std::size_t width) {
  try {
    piece.columns.resize(width);
    const std::size_t expected = expected_records(file.substr(piece.begin, piece.end - piece.begin));
    for (auto& column : piece.columns) column.reserve(expected);
    piece.read = read_rows(file, piece.begin, piece.end, piece.columns);
  } catch (const std::bad_alloc&) {
    piece.out_of_memory = true;
  }
}

// The first failure in file order, as a front-to-back read meets it.
std::optional<Error> first_failure(std::string_view file, const std::vector<Piece>& pieces) {
  std::uint64_t records_before = 1;  // the header row is record 0
  for (const Piece& piece : pieces) {
    if (piece.out_of_memory) return memory_error();
    if (piece.read.fault) {
      RecordFault fault = *piece.read.fault;
      fault.record += records_before;
      return record_error(shown(file, fault));
    }
    records_before += piece.read.records;
  }
  return std::nullopt;
}

Result<CoreArray> join_column(const std::vector<Piece>& pieces, std::size_t column, std::uint64_t rows) {
  TARNIX_TRY(array, core_array_zeros(Shape{rows}, DType::Float32));
  float* out = array.values<float>().data();
  for (const Piece& piece : pieces) {
    const auto& values = piece.columns[column];
    if (!values.empty()) std::memcpy(out, values.data(), values.size() * sizeof(float));
    out += values.size();
  }
  return array;
}

}  // namespace

Result<DataFrame> frame_from_bytes(std::string_view file, const std::optional<std::string>& read_error,
                                   std::size_t pieces_wanted) {
  const std::uint64_t start = file.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  HeaderRow header = read_header(file, start);
  if (header.fault) return header_error(shown(file, *header.fault));

  // A read that failed part-way: the records that ended before the failure
  // are read as usual; the failure is met where the unfinished one begins.
  std::uint64_t end = file.size();
  if (read_error) {
    const bool header_ended = header.next > 0 && header.next <= end &&
                              (file[header.next - 1] == '\n' || file[header.next - 1] == '\r');
    if (!header_ended) return header_error(*read_error);
    while (end > header.next && file[end - 1] != '\n' && file[end - 1] != '\r') --end;
  }

  const std::size_t width = header.fields.size();
  std::vector<Piece> pieces;
  if (width > 0 && header.next < end) {
    const std::size_t count = pieces_wanted == 0 ? choose_pieces(file, header.next, end) : pieces_wanted;
    pieces = split(file, header.next, end, count);
    if (pieces.size() == 1) {
      read_piece(file, pieces[0], width);
    } else {
      pool::parallel_for(pieces.size(), 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i) read_piece(file, pieces[i], width);
      });
    }
    if (auto failure = first_failure(file, pieces)) return *failure;
  }
  if (read_error) return record_error(*read_error);

  std::uint64_t rows = 0;
  for (const Piece& piece : pieces) rows += piece.read.records;
  std::vector<Result<CoreArray>> arrays;
  arrays.reserve(width);
  for (std::size_t i = 0; i < width; ++i) arrays.emplace_back(CoreArray());
  pool::parallel_for(width, rows * width < (std::uint64_t{1} << 20) ? width : 1,
                     [&](std::size_t first, std::size_t last) {
                       for (std::size_t i = first; i < last; ++i) arrays[i] = join_column(pieces, i, rows);
                     });
  DataFrame frame;
  for (std::size_t i = 0; i < width; ++i) {
    if (!arrays[i].ok()) return arrays[i].take_error();
    frame.store(header.fields[i],
                Series(header.fields[i], share(std::move(arrays[i]).value()), default_index_labels(rows)));
  }
  frame.set_row_count(width == 0 ? 0 : rows);
  return frame;
}

}  // namespace csv

Result<DataFrame> read_csv(const std::string& path) {
  try {
    TARNIX_TRY(bytes, csv::read_file(path));
    return csv::frame_from_bytes(bytes.view(), bytes.read_error);
  } catch (const std::bad_alloc&) {
    return memory_error();
  }
}

}  // namespace tarnix::table
