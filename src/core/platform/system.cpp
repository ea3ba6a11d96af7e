/*
 * Thin wrappers over POSIX calls and sysfs for processor counts, file existence and stderr output.
 * count_physical_cores walks the cpuN folders and counts the distinct sibling-list texts, so
 * logical processors that share a core collapse into one entry.
 */
#include "core/platform/system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

namespace tarnix::platform {
namespace {

bool is_cpu_folder(const std::string& name) {
  // Accepts "cpu" followed by one or more digits and nothing else: cpu0 and cpu12 pass, while cpu,
  // cpufreq and cpuidle do not.
  if (name.size() <= 3 || name.compare(0, 3, "cpu") != 0) return false;
  return name.find_first_not_of("0123456789", 3) == std::string::npos;
}

std::optional<std::string> read_first_line(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  // A missing or empty file yields nothing; an empty first line yields the empty text.
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

}  // namespace

std::uint64_t logical_processor_count() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure and may return 0; both become 1.
  return n > 0 ? static_cast<std::uint64_t>(n) : 1;
}

bool path_exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

void write_stderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(2, text.data(), text.size());
    // An interrupted write is retried. Any other error, or a write of zero bytes, ends the loop
    // and drops the rest of the text.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::uint64_t count_physical_cores(const std::string& sysfs_cpu_root) {
  std::set<std::string> cores;
  std::error_code error;
  std::filesystem::directory_iterator it(sysfs_cpu_root, error), end;
  // The error_code overloads stop a missing or unreadable root from throwing; iteration stops at
  // the first error and returns the count so far.
  for (; !error && it != end; it.increment(error)) {
    if (!is_cpu_folder(it->path().filename().string())) continue;
    const auto topology = it->path() / "topology";
    auto siblings = read_first_line(topology / "core_cpus_list");
    if (!siblings) siblings = read_first_line(topology / "thread_siblings_list");
    // Sibling lists are compared as text: if cpu0 and cpu8 both read "0,8", they count as one
    // core.
    if (siblings && !siblings->empty()) cores.insert(*siblings);
  }
  return cores.size();
}

}  // namespace tarnix::platform
