// The few operating-system queries the backend choice needs, each a thin call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnix::platform {

// Logical processors the operating system has online (at least 1), asked afresh.
std::uint64_t logical_processor_count();

// Whether a metadata query of the path succeeds (links followed; a directory
// counts).
bool path_exists(const std::string& path);

// Writes the text to file descriptor 2 as it stands. A failed or short write is
// given up silently: a notice is never worth ending the process for.
void write_stderr(std::string_view text);

// The sysfs directory that holds one cpuN folder per logical processor.
inline constexpr const char* kSysfsCpuRoot = "/sys/devices/system/cpu";

// Physical cores under a sysfs cpu root: the number of distinct sibling sets
// (topology/core_cpus_list, else topology/thread_siblings_list) among the cpuN
// folders that have one. 0 when none can be read.
std::uint64_t count_physical_cores(const std::string& sysfs_cpu_root);

}  // namespace tarnix::platform
