// English lists of quoted names, as argument messages print them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnix {

// 'a' / 'a' and 'b' / 'a', 'b', and 'c'
std::string quoted_name_list(const std::vector<std::string_view>& names);

}  // namespace tarnix
