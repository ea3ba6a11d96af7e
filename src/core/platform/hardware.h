// What the machine offers, found out once per process: the processor's vendor,
// brand and core counts, its vector instruction sets, fixed cache sizes and the
// GPU runtimes present. Each record is built on first use and never changes.
//
// The detection steps are pure functions of the facts they are given (CPUID
// answers, counts, a file-existence test, an environment lookup) so that every
// processor can be tested here; the process-wide records feed them the real
// facts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime/cpu_features.h"

namespace tarnix {

enum class CpuVendor : std::uint8_t { Intel = 0, Amd = 1, Apple = 2, Unknown = 3 };

// "Intel", "AMD", "Apple Silicon", "Unknown".
std::string_view vendor_display_name(CpuVendor vendor);
// "Intel", "Amd", "Apple", "Unknown".
std::string_view vendor_debug_name(CpuVendor vendor);

enum class CpuArch : std::uint8_t { X86 = 0, X86_64 = 1, Aarch64 = 2, Other = 3 };

// "X86", "X86_64", "Aarch64", "Other".
std::string_view arch_debug_name(CpuArch arch);

struct CpuInfo {
  std::string brand;
  bool hyperthreading = false;  // fewer physical cores than logical processors
  CpuVendor vendor = CpuVendor::Unknown;
};

struct HardwareCapabilities {
  std::uint64_t logical_cores = 0;
  std::uint64_t physical_cores = 0;
  std::uint64_t l1_cache = 32768;
  std::uint64_t l2_cache = 524288;
  std::uint64_t l3_cache = 16777216;
  CpuArch arch = CpuArch::X86_64;
  bool has_avx2 = false;
  bool has_avx512 = false;
  bool has_fma = false;
  bool has_neon = false;
  bool has_sve = false;
  bool metal_available = false;
  bool cuda_available = false;
  bool rocm_available = false;
};

// ---- pure steps ------------------------------------------------------------

// The 12 vendor bytes of leaf 0 (EBX, EDX, ECX), or "InvalidVendorString" when
// they are not valid UTF-8.
std::string cpu_vendor_text(const CpuidReader& cpuid);

// The trimmed brand of leaves 0x80000002-4 when the highest extended leaf
// reaches them, else the vendor text.
std::string cpu_brand_text(const CpuidReader& cpuid);

// Intel for exactly "GenuineIntel", AMD for exactly "AuthenticAMD".
CpuVendor vendor_from_text(std::string_view vendor_text);

CpuInfo build_cpu_info(const CpuidReader& cpuid, std::uint64_t physical_cores, std::uint64_t logical_cores);

// The physical count, or the logical count when it is 0 (unknown).
std::uint64_t physical_or_logical(std::uint64_t physical_cores, std::uint64_t logical_cores);

inline constexpr const char* kRocmLibrary = "/opt/rocm/lib/libamdhip64.so";

// True when the ROCm library exists, else when ROCM_PATH holds valid UTF-8
// text (the empty text too). `rocm_path` is the raw value, nothing when unset.
bool rocm_probe(const std::function<bool(const std::string&)>& exists,
                const std::optional<std::string>& rocm_path);

HardwareCapabilities build_hardware_capabilities(const CpuFeatures& features, std::uint64_t logical_cores,
                                                 std::uint64_t physical_cores, bool cuda_available,
                                                 bool rocm_available);

// "AVX-512", "AVX2+FMA", "SVE", "NEON" or "Scalar".
std::string_view best_simd(const HardwareCapabilities& caps);
// "Metal", "CUDA", "ROCm", or nothing without a GPU runtime.
std::optional<std::string_view> best_gpu(const HardwareCapabilities& caps);

// "CPU: X86_64 (16 cores, 524288 L2 Cache, SIMD: AVX2+FMA), GPU: None".
std::string capabilities_summary(const HardwareCapabilities& caps);

// ---- the process-wide records ----------------------------------------------

const CpuInfo& cpu_info();

// The physical core count, kept for the thread-count rules.
std::uint64_t physical_core_count();

// The physical core count asked afresh (same rule as the kept one).
std::uint64_t query_physical_core_count();

// Building it also makes sure the CUDA driver loading has run.
const HardwareCapabilities& hardware_capabilities();

}  // namespace tarnix
