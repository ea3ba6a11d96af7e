// Fuzz target for the CSV reader (libFuzzer). For every input it checks that
// reading never fails but with one of the reader's errors, that a frame keeps
// its shape promises, that reading in small blocks (1 to 16 bytes, picked by
// the first byte, handed over a few bytes per read) and a split read (quote-free
// inputs) give exactly what one read of the whole input gives, that a read
// failure after the input is reported unless a bad record came first, and that
// the inline short-decimal path reads what the general one reads.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/table/csv/number_text.h"
#include "core/table/csv/read_csv.h"

namespace {

using tarnix::table::DataFrame;

void check(bool condition) {
  if (!condition) std::abort();
}

void check_shape(const DataFrame& frame) {
  for (const auto& [key, column] : frame.columns()) {
    check(column.name() == key);
    check(column.dtype() == tarnix::DType::Float32);
    check(column.element_count() == frame.row_count());
    check(column.labels().size() == frame.row_count());
  }
}

bool same(const DataFrame& a, const DataFrame& b) {
  if (a.row_count() != b.row_count() || a.column_count() != b.column_count()) return false;
  for (const auto& [key, column] : a.columns()) {
    const auto* other = b.find(key);
    if (!other) return false;
    const auto x = column.data().values<std::uint32_t>();
    const auto y = other->data().values<std::uint32_t>();
    if (!std::equal(x.begin(), x.end(), y.begin(), y.end())) return false;
  }
  return true;
}

void check_numbers(std::string_view text) {
  using namespace tarnix::table::csv;
  float fast = 0, general = 0;
  const char* first = text.data();
  const char* last = first + text.size();
  const char* a = read_decimal_prefix_fast(first, last, fast);
  const char* b = read_decimal_prefix(first, last, general);
  check(a == b);
  if (a) check(std::bit_cast<std::uint32_t>(fast) == std::bit_cast<std::uint32_t>(general));
}

// Both succeed with the same frame, or fail with the same error.
void check_same(const tarnix::Result<DataFrame>& a, const tarnix::Result<DataFrame>& b) {
  check(a.ok() == b.ok());
  if (a.ok()) {
    check(same(*a, *b));
  } else {
    check(a.error().message == b.error().message);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarnix::table::csv;
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  check_numbers(file.substr(0, 64));
  const auto single = frame_from_bytes(file, std::nullopt, {size + 1, 1});
  if (!single.ok()) {
    const std::string& text = single.error().message;
    check(single.error().kind == tarnix::ErrorKind::ValueError);
    check(text.starts_with("Failed to read headers: CSV parse error: record 0 ") ||
          text.starts_with("Failed to read record: CSV"));
  } else {
    check_shape(*single);
  }
  const std::size_t block = size == 0 ? 1 : 1 + data[0] % 16;
  MemorySource trickle(file, std::nullopt, 1 + block % 5);
  check_same(single, read_frame(trickle, {block, 1}));
  // A read failure after the bytes: its text, unless a bad record came first.
  const auto failed = frame_from_bytes(file, "Input/output error (os error 5)", {block, 1});
  check(!failed.ok());
  check(failed.error().message.ends_with(": Input/output error (os error 5)") ||
        (!single.ok() && failed.error().message == single.error().message));
  if (file.find('"') != std::string_view::npos) return 0;
  for (std::size_t pieces : {2, 5}) {
    check_same(single, frame_from_bytes(file, std::nullopt, {size + 1, pieces}));
    check_same(single, frame_from_bytes(file, std::nullopt, {block, pieces}));
  }
  return 0;
}
