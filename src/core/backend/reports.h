// The machine and backend reports behind the module's report functions.
#pragma once

#include <cstdint>
#include <string>

#include "core/base/record.h"

namespace tarnix {

// {"cpu": {...}, "gpu": {...}}: the hardware record, with the best SIMD set and
// (when there is a GPU runtime) the best GPU.
Record system_capabilities_report();

// "CPU: X86_64 (8 cores, 524288 L2 Cache, SIMD: AVX-512), GPU: None".
std::string capabilities_summary_report();

// The linear-algebra backend (chosen now if not yet), the processor and its
// thread count for a 2048 x 2048 product.
Record math_backend_info_report();

// The stored policy code, 0 to 8.
std::uint64_t backend_policy_code();

}  // namespace tarnix
