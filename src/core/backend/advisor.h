// Advice for Python callers: which backend suits a computation, and a report
// on which one a square matrix product would take on this machine. Neither
// changes a setting or influences the actual dispatch.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/platform/hardware.h"

namespace tarnix {

// ---- recommend_backend ------------------------------------------------------

// "CUDA" or "Metal" above 100,000,000 operations when present; otherwise by
// arithmetic intensity (operations per byte, in single precision): memory-bound
// work (below 0.5) by the cache level its bytes fit, compute-bound work by its
// size. Names: "CUDA", "Metal", "MKL", "Faer", "OpenBLAS", "CustomAVX2",
// "CustomNeon", "GenericCPU".
std::string_view recommended_backend_name(const HardwareCapabilities& caps, std::uint64_t flops,
                                          std::uint64_t memory_bytes);

// The same on this machine's capabilities. `is_batched` does not change it.
std::string recommend_backend(std::uint64_t flops, std::uint64_t memory_bytes, bool is_batched);

// ---- analyse_workload -------------------------------------------------------

enum class RecommendedBackend : std::uint8_t { Cuda = 0, Metal = 1, Mkl = 2, OpenBlas = 3, Faer = 4, Simd = 5, Naive = 6 };

// "Cuda", "Metal", "Mkl", "OpenBlas", "Faer", "Simd", "Naive".
std::string_view recommended_backend_debug_name(RecommendedBackend backend);

// What the analysis finds out about the machine.
struct WorkloadMachine {
  CpuVendor vendor = CpuVendor::Unknown;
  bool avx2 = false;
  bool avx512 = false;
  bool gpu = false;  // a CUDA device answered
};

// The vendor named by the operating system's vendor identifier of the first
// processor, asked when CPUID names neither Intel nor AMD exactly: lower-cased,
// containing "intel", "amd" or "apple" (tested in that order); else Unknown.
CpuVendor vendor_from_os_vendor_id(std::string_view os_vendor_id);

// The multi-line report for a matrix_size x matrix_size product.
std::string workload_report(const WorkloadMachine& machine, std::uint64_t matrix_size,
                            std::uint64_t small_threshold, std::uint64_t gpu_threshold);

// The report for this machine, probed afresh (the GPU by opening the driver
// library for its device count).
std::string analyse_workload(std::uint64_t matrix_size, std::uint64_t small_threshold,
                             std::uint64_t gpu_threshold);

}  // namespace tarnix
