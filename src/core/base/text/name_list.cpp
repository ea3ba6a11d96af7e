/*
 * Joins names in single quotes, English style: commas come only with three or more names, and "
 * and " comes before the last one.
 */
#include "core/base/text/name_list.h"

namespace tarnix {

std::string quoted_name_list(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      if (names.size() > 2) text += ',';
      text += i + 1 == names.size() ? " and " : " ";
    }
    text += '\'';
    text.append(names[i]);
    text += '\'';
  }
  return text;
}

}  // namespace tarnix
