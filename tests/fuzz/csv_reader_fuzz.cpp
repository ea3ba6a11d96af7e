// Fuzz target for the CSV reader (libFuzzer). For every input it checks that
// reading never fails but with one of the reader's errors, that a frame keeps
// its shape promises, that a split read gives exactly what the front-to-back
// read gives (quote-free inputs), and that the inline short-decimal path reads
// what the general one reads.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  check_numbers(file.substr(0, 64));
  const auto single = tarnix::table::csv::frame_from_bytes(file, std::nullopt, 1);
  if (!single.ok()) {
    const std::string& text = single.error().message;
    check(single.error().kind == tarnix::ErrorKind::ValueError);
    check(text.starts_with("Failed to read headers: CSV parse error: record 0 ") ||
          text.starts_with("Failed to read record: CSV"));
  } else {
    check_shape(*single);
  }
  if (file.find('"') != std::string_view::npos) return 0;
  for (std::size_t pieces : {2, 5}) {
    const auto split = tarnix::table::csv::frame_from_bytes(file, std::nullopt, pieces);
    check(split.ok() == single.ok());
    if (single.ok()) {
      check(same(*single, *split));
    } else {
      check(split.error().message == single.error().message);
    }
  }
  return 0;
}
