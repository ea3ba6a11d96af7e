/*
 * Stores row labels in one of three forms and turns any label into text. A range computes each
 * label from first_. Numbers and texts keep shared immutable lists, with first_ as an offset into
 * them. slice copies the Labels and moves first_ and count_ without touching the lists. gather
 * copies the chosen labels into a new list, so its result starts at offset zero.
 */
#include "core/table/labels.h"

#include <charconv>

namespace tarnix::table {
namespace {

void append_decimal(std::uint64_t value, std::string& out) {
  // Twenty digits hold the largest 64-bit value, 18446744073709551615, so to_chars always has
  // room.
  char digits[20];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace

Labels Labels::range(std::uint64_t count, std::uint64_t first) {
  Labels labels;
  labels.kind_ = Kind::Range;
  labels.first_ = first;
  labels.count_ = count;
  return labels;
}

Labels Labels::numbers(std::vector<std::uint64_t> values) {
  Labels labels;
  labels.kind_ = Kind::Numbers;
  labels.count_ = values.size();
  labels.numbers_ = std::make_shared<const std::vector<std::uint64_t>>(std::move(values));
  return labels;
}

Labels Labels::texts(std::vector<std::string> values) {
  Labels labels;
  labels.kind_ = Kind::Texts;
  labels.count_ = values.size();
  labels.texts_ = std::make_shared<const std::vector<std::string>>(std::move(values));
  return labels;
}

std::uint64_t Labels::number(std::uint64_t p) const {
  // For example, range(5, 10).slice(2, 4).number(0) gives 12, while a Numbers slice reads its list
  // at first_ + p.
  return kind_ == Kind::Range ? first_ + p : (*numbers_)[first_ + p];
}

std::string_view Labels::text_view(std::uint64_t p) const { return (*texts_)[first_ + p]; }

void Labels::append_text(std::uint64_t p, std::string& out) const {
  if (kind_ == Kind::Texts) {
    out.append(text_view(p));
  } else {
    append_decimal(number(p), out);
  }
}

std::string Labels::text(std::uint64_t p) const {
  std::string out;
  append_text(p, out);
  return out;
}

Labels Labels::slice(std::uint64_t begin, std::uint64_t end) const {
  Labels labels = *this;
  labels.first_ = first_ + begin;
  labels.count_ = end - begin;
  return labels;
}

Labels Labels::gather(std::span<const std::uint64_t> positions) const {
  if (kind_ == Kind::Texts) {
    std::vector<std::string> picked;
    picked.reserve(positions.size());
    // Positions count from this view's start; text_view adds first_.
    for (std::uint64_t p : positions) picked.emplace_back(text_view(p));
    return texts(std::move(picked));
  }
  std::vector<std::uint64_t> picked(positions.size());
  // Range labels also come out as Numbers: gathering range(5) at {3, 1} gives the numbers {3, 1}.
  for (std::size_t i = 0; i < positions.size(); ++i) picked[i] = number(positions[i]);
  return numbers(std::move(picked));
}

std::vector<std::string> Labels::to_texts() const {
  std::vector<std::string> out;
  out.reserve(count_);
  for (std::uint64_t p = 0; p < count_; ++p) out.push_back(text(p));
  return out;
}

}  // namespace tarnix::table
