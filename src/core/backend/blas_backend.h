// The optimised linear-algebra library the machine offers, chosen once per
// process from TARNIX_BACKEND or by looking for the files that MKL, AOCL and
// OpenBLAS installations leave, with notices on standard error; and the thread
// counts and environment variables that every product leaving the small kernel
// applies. The probe only looks for files: products always run through the
// CBLAS routine linked at load time or through the parallel pure path.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/hardware.h"

namespace tarnix {

enum class BlasBackend : std::uint8_t { MKL = 0, AOCL = 1, Accelerate = 2, OpenBLAS = 3, RustParallel = 4 };

// "MKL", "AOCL", "Accelerate", "OpenBLAS", "RustParallel".
std::string_view blas_display_name(BlasBackend backend);

// What the choice looks at. `env` gives a variable's raw value (nothing when
// unset); `exists` is a file-system metadata query; `notice` receives each
// notice line, line feed included, as it is produced.
struct BlasProbe {
  CpuVendor vendor = CpuVendor::Unknown;
  std::function<std::optional<std::string>(const char* name)> env;
  std::function<bool(const std::string& path)> exists;
  std::function<void(std::string_view line)> notice;
};

// The choice for the given facts: the override, else the vendor's library,
// else OpenBLAS, else RustParallel.
BlasBackend choose_blas_backend(const BlasProbe& probe);

// The process-wide choice: made on first use (writing its notices to standard
// error exactly once), then fixed.
BlasBackend select_blas_backend();

// The first path of the list that exists.
std::optional<std::string> first_existing_path(const std::vector<std::string>& paths,
                                               const std::function<bool(const std::string&)>& exists);

// The facts the thread rule reads.
struct ThreadFacts {
  std::uint64_t physical_cores = 1;
  std::uint64_t logical_cores = 1;  // asked of the system when the rule needs it
  bool hyperthreading = false;
  CpuVendor vendor = CpuVendor::Unknown;
};

// Threads for a product whose largest dimension is s on the given library (at
// least 1).
std::uint64_t blas_thread_count(std::uint64_t s, BlasBackend kind, const ThreadFacts& facts);

// The same with this machine's facts.
std::uint64_t blas_thread_count(std::uint64_t s, BlasBackend kind);

// Writes the thread-count environment for a library: OMP_NUM_THREADS, then the
// library's own group (MKL_NUM_THREADS, MKL_DYNAMIC, MKL_THREADING_LAYER for
// MKL; BLIS_NUM_THREADS for AOCL; OPENBLAS_NUM_THREADS, OPENBLAS_VERBOSE for
// OpenBLAS; RAYON_NUM_THREADS for RustParallel; none for Accelerate). Each group
// is written by the first call that reaches it and never again in the process,
// and only into variables that do not already hold text.
class ThreadEnvGroups {
 public:
  using SetIfUnset = std::function<void(const char* name, const std::string& value)>;
  explicit ThreadEnvGroups(SetIfUnset set_if_unset) : set_if_unset_(std::move(set_if_unset)) {}
  void write(BlasBackend kind, std::uint64_t count);

 private:
  enum Group { Omp, Mkl, Aocl, OpenBlas, Rayon, kGroups };
  void write_group(Group group, const std::string& count);
  SetIfUnset set_if_unset_;
  std::once_flag written_[kGroups];
};

// The process-wide groups, on the process environment.
void set_blas_thread_env(BlasBackend kind, std::uint64_t count);

// The report of get_math_backend_info.
struct MathBackendInfo {
  BlasBackend backend;
  CpuVendor vendor;
  std::uint64_t threads;  // the rule for a largest dimension of 2048
  bool hyperthreading;
  std::string brand;
  std::uint64_t physical_cores;  // asked afresh
  std::uint64_t logical_cores;   // asked afresh
};

MathBackendInfo math_backend_info();

}  // namespace tarnix
