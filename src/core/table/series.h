// Series: one named column of a table: a CoreArray of any element type and
// shape (its elements in row-major order are the column's values) and its row
// labels. The array is held immutably and may be shared between frames, Series
// and snapshots; nothing ever changes an array once a Series holds it, so the
// sharing cannot be observed. Whatever crosses into Python is copied there.
//
// A Series made by from_array has exactly one label per element; nothing keeps
// that true afterwards (the setters replace data or labels alone), so every
// operation that reads labels or rows checks first (require_rows).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/array/core_array.h"
#include "core/base/result.h"
#include "core/table/labels.h"

namespace tarnix::table {

using SharedArray = std::shared_ptr<const CoreArray>;

// Takes ownership of an array so that Series can share it.
SharedArray share(CoreArray&& array);

class Series {
 public:
  Series(std::string name, SharedArray data, Labels labels)
      : name_(std::move(name)), data_(std::move(data)), labels_(std::move(labels)) {}

  // The Series(name, data, index=None) constructor: a deep copy of the array,
  // with the default labels, or the given ones, which must be one per element
  // (else ValueError "Index length must match data length").
  static Result<Series> from_array(std::string name, const CoreArray& data,
                                   std::optional<std::vector<std::string>> index);

  // A Float32 column of shape [values.size()] holding a copy of the values.
  static Result<Series> from_f32(std::string name, std::span<const float> values, Labels labels);

  const std::string& name() const { return name_; }
  const CoreArray& data() const { return *data_; }
  const SharedArray& shared_data() const { return data_; }
  const Labels& labels() const { return labels_; }
  DType dtype() const { return data_->dtype(); }
  // Product of the shape; 1 for a 0-d array.
  std::uint64_t element_count() const { return data_->element_count(); }

  void set_name(std::string name) { name_ = std::move(name); }
  void set_data(SharedArray data) { data_ = std::move(data); }
  void set_labels(Labels labels) { labels_ = std::move(labels); }

 private:
  std::string name_;
  SharedArray data_;
  Labels labels_;
};

// A column serves `rows` rows when it holds at least that many elements (else
// ValueError "Column length mismatch") and labels (else ValueError "Index
// length must match data length"). Operations that walk rows check this before
// they allocate anything.
Result<void> require_rows(const Series& column, std::uint64_t rows);

Error column_length_mismatch();
Error index_length_mismatch();

}  // namespace tarnix::table
