#include "core/table/csv/read_csv.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "core/runtime/pool.h"
#include "core/table/csv/float_column.h"
#include "core/table/csv/records.h"

namespace tarnix::table {
namespace csv {
namespace {

// A stretch of a block at least this long is split on the pool, in pieces of
// at least kPieceBytes and of at least kBytesPerColumn per column (each piece
// keeps a column of its own for every header field).
constexpr std::size_t kParallelBytes = std::size_t{1} << 20;
constexpr std::size_t kPieceBytes = std::size_t{1} << 17;
constexpr std::size_t kBytesPerColumn = 64;
// The first read of an input asks for this much at most; a block comes after
// it only when the input goes on.
constexpr std::size_t kFirstRead = std::size_t{1} << 15;

Error header_error(const std::string& text) { return value_error("Failed to read headers: " + text); }
Error record_error(const std::string& text) { return value_error("Failed to read record: " + text); }

// Where a stretch of input begins: the number of the next record (the header
// row is 0), its byte offset and its line.
struct Position {
  std::uint64_t record = 0;
  std::uint64_t byte = 0;
  std::uint64_t line = 1;
};

std::string shown(RecordFault fault, const Position& at) {
  fault.record += at.record;
  fault.byte += at.byte;
  fault.line += at.line;
  return fault_text(fault);
}

struct Piece {
  const char* begin = nullptr;
  const char* end = nullptr;
  std::vector<FloatColumn> columns;  // used when the stretch has several pieces
  RowsRead read;
  bool out_of_memory = false;
};

std::size_t choose_pieces(std::size_t bytes, bool quote, std::size_t width, std::size_t wanted) {
  if (quote) return 1;  // a line end may lie inside a field
  if (wanted != 0) return wanted;
  if (bytes < kParallelBytes) return 1;
  const std::size_t threads = pool::thread_count();
  if (threads < 2) return 1;
  return std::max<std::size_t>(1, std::min({threads * 4 - 1, bytes / kPieceBytes, bytes / (width * kBytesPerColumn)}));
}

// Cuts [begin, end) into at most `count` pieces, each but the last ending just
// past a line end; returns how many.
std::size_t split(const char* begin, const char* end, std::size_t count, std::vector<Piece>& pieces) {
  if (pieces.size() < count) pieces.resize(count);
  const auto bytes = static_cast<std::size_t>(end - begin);
  std::size_t made = 0;
  const char* start = begin;
  for (std::size_t i = 1; i <= count && start < end; ++i) {
    const char* stop = end;
    if (i < count) {
      stop = std::max(start, begin + bytes / count * i);
      while (stop < end && !is_line_end(*stop)) ++stop;
      if (stop < end) ++stop;
    }
    if (stop > start) {
      Piece& piece = pieces[made++];
      piece.begin = start;
      piece.end = stop;
      piece.read = RowsRead();
      piece.out_of_memory = false;
    }
    start = stop;
  }
  return made;
}

void read_piece(Piece& piece, bool at_end, std::span<FloatColumn> columns) {
  try {
    piece.read = read_rows(piece.begin, piece.end, at_end, columns);
  } catch (const std::bad_alloc&) {
    piece.out_of_memory = true;
  }
}

// Appends the pieces' values to the columns, in record order.
void append_pieces(std::span<const Piece> pieces, std::span<FloatColumn> columns) {
  pool::parallel_for(columns.size(), 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
      for (const Piece& piece : pieces) columns[i].append(piece.columns[i].values());
    }
  });
}

// The column's values as a Float32 array. The column's pages go back to the
// system as they are copied, so the two are never both whole.
Result<CoreArray> take_array(FloatColumn& column) {
  const std::size_t rows = column.size();
  TARNIX_TRY(array, core_array_allocate(Shape{rows}, DType::Float32, Fill::Unset));  // every value is copied in
  float* const out = array.values<float>().data();
  const float* const in = column.values().data();
  constexpr std::size_t kStep = std::size_t{1} << 21;
  for (std::size_t start = 0; start < rows; start += kStep) {
    const std::size_t stop = std::min(rows, start + kStep);
    pool::parallel_for(stop - start, std::size_t{1} << 16, [&](std::size_t first, std::size_t last) {
      std::memcpy(out + start + first, in + start + first, (last - first) * sizeof(float));
    });
    column.release_front(stop);
  }
  column = FloatColumn();
  return array;
}

Result<DataFrame> build_frame(const std::vector<std::string>& names, std::vector<FloatColumn>& columns) {
  const std::size_t width = columns.size();
  const std::uint64_t rows = width == 0 ? 0 : columns[0].size();
  std::vector<Result<CoreArray>> arrays;
  arrays.reserve(width);
  for (std::size_t i = 0; i < width; ++i) arrays.emplace_back(CoreArray());
  auto take = [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) arrays[i] = take_array(columns[i]);
  };
  // Short columns side by side on the pool; long ones one after another,
  // each copied on the pool.
  if (rows < (std::size_t{1} << 16)) {
    pool::parallel_for(width, rows * width < (std::uint64_t{1} << 20) ? width : 1, take);
  } else {
    take(0, width);
  }
  DataFrame frame;
  for (std::size_t i = 0; i < width; ++i) {
    if (!arrays[i].ok()) return arrays[i].take_error();
    frame.store(names[i], Series(names[i], share(std::move(arrays[i]).value()), default_index_labels(rows)));
  }
  frame.set_row_count(rows);
  return frame;
}

// The reader's state between blocks.
class Reader {
 public:
  Reader(ByteSource& source, const ReadOptions& options)
      : source_(source), block_(std::max<std::size_t>(options.block_bytes, 1)), pieces_wanted_(options.pieces) {}

  Result<DataFrame> run();

 private:
  // Reads the byte order mark and the header row from cur[pos, ...) if they
  // are all there; moves pos and at_ past what was read.
  std::optional<Error> read_header_row(const Block& cur, std::size_t& pos, Position& at);
  // Reads the data records of cur[pos, end) while `next` (when not null) is
  // filled; returns where reading stopped and moves at_ there.
  Result<std::size_t> read_records(const Block& cur, std::size_t pos, Block* next);
  // The block holds nothing but the start of one record: reads on into it, a
  // block at a time, until the record's end is in or the input ends. Only
  // one read while the first bytes cannot yet tell a byte order mark. False
  // when memory runs out.
  bool read_on(Block& cur);

  ByteSource& source_;
  const std::size_t block_;
  const std::size_t pieces_wanted_;
  Block blocks_[2];
  Position at_;  // of the current block's first unread byte
  bool bom_checked_ = false;
  bool header_read_ = false;
  // Of the unfinished record that begins the current block, kept while the
  // block grows to hold it.
  RecordEndScanner record_end_;
  std::vector<std::string> names_;
  std::vector<FloatColumn> columns_;
  std::vector<Piece> pieces_;
};

std::optional<Error> Reader::read_header_row(const Block& cur, std::size_t& pos, Position& at) {
  if (!bom_checked_) {
    if (cur.end - pos < 3 && cur.more()) return std::nullopt;
    bom_checked_ = true;
    if (std::string_view(cur.at(pos), std::min<std::size_t>(cur.end - pos, 3)) == "\xEF\xBB\xBF") {
      pos += 3;
      at.byte += 3;
    }
  }
  HeaderRow header = read_header(cur.at(pos), cur.at(cur.end), cur.ended);
  if (!header.complete) {
    // The empty lines before the record are read; the record waits for more.
    pos += header.start;
    at.byte += header.start;
    at.line += header.lines_before;
    return std::nullopt;
  }
  if (header.fault) return header_error(shown(*header.fault, at));
  pos += header.next;
  at.byte += header.next;
  at.line += header.line_ends;
  at.record = 1;
  header_read_ = true;
  names_ = std::move(header.fields);
  columns_.resize(names_.size());
  return std::nullopt;
}

Result<std::size_t> Reader::read_records(const Block& cur, std::size_t pos, Block* next) {
  const std::size_t width = columns_.size();
  const bool parse = header_read_ && width > 0 && pos < cur.end;
  std::size_t count = 0;
  if (parse) {
    count = split(cur.at(pos), cur.at(cur.end), choose_pieces(cur.end - pos, cur.quote, width, pieces_wanted_),
                  pieces_);
    if (count > 1) {
      for (std::size_t k = 0; k < count; ++k) {
        pieces_[k].columns.resize(width);
        for (FloatColumn& column : pieces_[k].columns) column.clear();
      }
    }
  }
  // The next block is read on the calling thread, the one a wait for input
  // may be stopped on, while the pool parses this one: whichever task the
  // caller takes first, it reads before it parses; task 0, when reading, is
  // the read alone. Should the workers take every task, it reads afterwards.
  const std::size_t reading = next ? 1 : 0;
  const std::thread::id caller = std::this_thread::get_id();
  bool filled = next == nullptr;
  auto fill_on_caller = [&] {
    if (std::this_thread::get_id() != caller || filled) return;
    filled = true;
    fill(*next, source_, block_);
  };
  auto task = [&](std::size_t i) {
    fill_on_caller();
    if (i < reading) return;
    Piece& piece = pieces_[i - reading];
    const bool last = i - reading + 1 == count;
    read_piece(piece, cur.ended && last, count == 1 ? std::span<FloatColumn>(columns_) : std::span(piece.columns));
  };
  if (count + reading == 1) {
    task(0);
  } else if (count + reading > 1) {
    pool::parallel_for(count + reading, 1, [&](std::size_t first, std::size_t last) {
      for (std::size_t i = first; i < last; ++i) task(i);
    });
  }
  fill_on_caller();
  if (!parse) return pos;

  // The first failure in input order, as a front-to-back read meets it.
  Position at = at_;
  for (std::size_t k = 0; k < count; ++k) {
    const Piece& piece = pieces_[k];
    at.byte = at_.byte + static_cast<std::uint64_t>(piece.begin - cur.at(pos));
    if (piece.out_of_memory) return memory_error();
    if (piece.read.fault) return record_error(shown(*piece.read.fault, at));
    at.record += piece.read.records;
    at.line += piece.read.line_ends;
  }
  if (count > 1) append_pieces(std::span(pieces_.data(), count), columns_);
  const Piece& last = pieces_[count - 1];
  const auto stop = static_cast<std::size_t>(last.begin - cur.at(0)) + last.read.consumed;
  at.byte = at_.byte + (stop - pos);
  at_ = at;
  return stop;
}

bool Reader::read_on(Block& cur) {
  while (cur.more()) {
    if (bom_checked_ && record_end_.scan(cur.at(cur.begin), cur.at(cur.end))) break;
    if (!reserve(cur, block_)) return false;
    fill(cur, source_, block_);
    if (!bom_checked_) break;
  }
  return true;
}

Result<DataFrame> Reader::run() {
  // A short input fits in a small buffer from the heap: mapping a block and
  // giving it back would cost more than reading it.
  const std::size_t first = std::min(block_, kFirstRead);
  if (!restart(blocks_[0], first)) return memory_error();
  fill(blocks_[0], source_, first);
  if (blocks_[0].more() && first < block_) {
    if (!reserve(blocks_[0], block_ - first)) return memory_error();
    fill(blocks_[0], source_, block_ - first);
  }
  std::size_t c = 0;
  bool progressed = true;
  for (;;) {
    Block& cur = blocks_[c];
    Block& next = blocks_[1 - c];
    if (cur.stopped) return interrupted();
    std::size_t pos = cur.begin;
    if (!header_read_) {
      if (auto failure = read_header_row(cur, pos, at_)) return *failure;
    }
    // The next block is read while this one is parsed, unless this block
    // holds one unfinished record (then it grows instead).
    const bool read_ahead = cur.more() && progressed;
    if (read_ahead && !restart(next, block_)) return memory_error();
    Result<std::size_t> parsed = read_records(cur, pos, read_ahead ? &next : nullptr);
    // A stop that came while this block was parsed ends the read, whatever
    // the parse met (a bad record, memory running out): the stop came first.
    if (read_ahead && next.stopped) return interrupted();
    if (!parsed.ok()) return parsed.take_error();
    const std::size_t cut = parsed.value();
    if (cur.error) return header_read_ ? record_error(*cur.error) : header_error(*cur.error);
    if (cur.ended) break;

    progressed = cut > cur.begin;
    bool placed;
    if (read_ahead && progressed) {
      placed = carry(cur, cut, next);
    } else if (progressed) {
      placed = restart(next, block_) && carry(cur, cut, next) && reserve(next, block_);
      if (placed) fill(next, source_, block_);
    } else {
      // An unfinished record that outgrew its block: it is read again once
      // its end is in.
      placed = (!read_ahead || join(cur, next)) && read_on(cur);
    }
    if (!placed) return memory_error();
    if (progressed) {
      record_end_ = RecordEndScanner();
      c = 1 - c;
    }
  }
  for (Block& block : blocks_) block = Block();
  pieces_.clear();
  return build_frame(names_, columns_);
}

}  // namespace

Result<DataFrame> read_frame(ByteSource& source, const ReadOptions& options) {
  return Reader(source, options).run();
}

Result<DataFrame> frame_from_bytes(std::string_view bytes, const std::optional<std::string>& read_error,
                                   const ReadOptions& options) {
  MemorySource source(bytes, read_error);
  return read_frame(source, options);
}

}  // namespace csv

Result<DataFrame> read_csv(const std::string& path, csv::StopCheck stop) {
  try {
    TARNIX_TRY(source, csv::FileSource::open(path, std::move(stop)));
    return csv::read_frame(source);
  } catch (const std::bad_alloc&) {
    return memory_error();
  }
}

}  // namespace tarnix::table
