// Row labels of a column. They are texts to the user, but are kept in the
// cheapest form that yields those texts:
//   - a range: the decimal texts of first, first + 1, ... (the default labels
//     "0" to "n-1", and any slice of them);
//   - numbers: the decimal texts of a list of row numbers (what gathering
//     default labels produces, e.g. after a sort or a filter);
//   - texts: a list of owned texts (labels given by the user).
// The storage behind numbers and texts is immutable and shared, so copying
// Labels, taking a slice or a Series copy never copies the label texts.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnix::table {

class Labels {
 public:
  enum class Kind : std::uint8_t { Range, Numbers, Texts };

  // No labels.
  Labels() = default;

  // The decimal texts of first, first + 1, ..., first + count - 1.
  static Labels range(std::uint64_t count, std::uint64_t first = 0);
  // The decimal texts of the numbers, in order.
  static Labels numbers(std::vector<std::uint64_t> values);
  // The texts, in order.
  static Labels texts(std::vector<std::string> values);

  Kind kind() const { return kind_; }
  std::uint64_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

  // Label p (p < size()) appended to out as text.
  void append_text(std::uint64_t p, std::string& out) const;
  std::string text(std::uint64_t p) const;

  // For Range and Numbers: the number whose decimal text label p is.
  std::uint64_t number(std::uint64_t p) const;
  // For Texts: label p without a copy.
  std::string_view text_view(std::uint64_t p) const;

  // Labels begin .. end - 1 (end <= size()); shares the storage.
  Labels slice(std::uint64_t begin, std::uint64_t end) const;
  // Labels at the positions, in that order (each < size()). Texts are copied;
  // numbers are gathered into a list of numbers.
  Labels gather(std::span<const std::uint64_t> positions) const;

  // Every label as text (tests and small outputs).
  std::vector<std::string> to_texts() const;

 private:
  Kind kind_ = Kind::Range;
  std::uint64_t first_ = 0;  // Range: the first number; Numbers/Texts: offset into the list
  std::uint64_t count_ = 0;
  std::shared_ptr<const std::vector<std::uint64_t>> numbers_;
  std::shared_ptr<const std::vector<std::string>> texts_;
};

// "0", "1", ..., n - 1: the labels of a column that was given none.
inline Labels default_index_labels(std::uint64_t n) { return Labels::range(n); }

}  // namespace tarnix::table
