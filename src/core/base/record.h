// A report made of named fields in a fixed order, whose values are truth
// values, counts, texts or nested reports. The binding layer shows it as a dict
// with its keys in this order.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tarnix {

struct Field;

struct Record {
  std::vector<Field> fields;
};

struct Field {
  std::string key;
  std::variant<bool, std::uint64_t, std::string, Record> value;
};

}  // namespace tarnix
