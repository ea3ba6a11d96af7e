// Truth tests over caller bytes (zero = false).
#pragma once

#include <cstdint>

#include "core/base/result.h"

namespace tarnix::raw {

// Some byte non-zero; False for count 0.
Result<bool> array_any(std::uint64_t data_ptr, std::uint64_t count);

// Every byte non-zero; True for count 0.
Result<bool> array_all(std::uint64_t data_ptr, std::uint64_t count);

}  // namespace tarnix::raw
