/*
 * Detects the processor's vendor, brand and core counts and the GPU runtimes present, and formats
 * them as text. The pure builders take a CpuidReader callable, counts and probe callbacks, so
 * tests can feed them invented answers. The process-wide accessors at the end call them once with
 * the real cpuid, sysfs, sysconf, CUDA loader and environment, and keep the results in
 * function-local statics. build_hardware_capabilities only copies counts and flags, leaving arch,
 * the cache sizes and the Metal, NEON and SVE flags at their defaults.
 */
#include "core/platform/hardware.h"

#include <array>
#include <cstring>
#include <mutex>

#include "core/platform/cuda_driver.h"
#include "core/platform/system.h"
#include "core/runtime/settings.h"

namespace tarnix {
namespace {

// On this leaf, EAX reports the highest extended leaf. The brand fills leaves 0x80000002 through
// kLastBrandLeaf at 16 bytes each, 48 bytes in all.
constexpr std::uint32_t kExtendedLeaves = 0x80000000;
constexpr std::uint32_t kLastBrandLeaf = 0x80000004;

// Appends the four bytes in host memory order; on little-endian x86 that puts the low byte first,
// the order in which CPUID packs the characters.
void append_register(std::string& out, std::uint32_t value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  out.append(bytes, 4);
}

CpuidReader real_cpuid() {
  return [](std::uint32_t leaf, std::uint32_t subleaf) { return cpuid(leaf, subleaf); };
}

}  // namespace

std::string_view vendor_display_name(CpuVendor vendor) {
  switch (vendor) {
    case CpuVendor::Intel: return "Intel";
    case CpuVendor::Amd: return "AMD";
    case CpuVendor::Apple: return "Apple Silicon";
    case CpuVendor::Unknown: break;
  }
  return "Unknown";
}

std::string_view vendor_debug_name(CpuVendor vendor) {
  switch (vendor) {
    case CpuVendor::Intel: return "Intel";
    case CpuVendor::Amd: return "Amd";
    case CpuVendor::Apple: return "Apple";
    case CpuVendor::Unknown: break;
  }
  return "Unknown";
}

std::string_view arch_debug_name(CpuArch arch) {
  switch (arch) {
    case CpuArch::X86: return "X86";
    case CpuArch::X86_64: return "X86_64";
    case CpuArch::Aarch64: return "Aarch64";
    case CpuArch::Other: break;
  }
  return "Other";
}

std::string cpu_vendor_text(const CpuidReader& cpuid) {
  const CpuidRegisters leaf0 = cpuid(0, 0);
  std::string text;
  // The order is EBX, EDX, ECX; appending ECX before EDX would scramble the 12 characters, and
  // vendor_from_text would then never match.
  append_register(text, leaf0.ebx);
  append_register(text, leaf0.edx);
  append_register(text, leaf0.ecx);
  return settings::is_valid_utf8(text) ? text : "InvalidVendorString";
}

std::string cpu_brand_text(const CpuidReader& cpuid) {
  const std::uint32_t highest = cpuid(kExtendedLeaves, 0).eax;
  // A processor whose highest extended leaf is below 0x80000004, such as 0x80000001, gets its
  // vendor text as its brand.
  if (highest < kLastBrandLeaf) return cpu_vendor_text(cpuid);
  std::string bytes;
  // Leaves 0x80000002, 0x80000003 and 0x80000004: three calls of four registers each, 48 bytes.
  for (std::uint32_t leaf = kExtendedLeaves + 2; leaf <= kLastBrandLeaf; ++leaf) {
    const CpuidRegisters r = cpuid(leaf, 0);
    for (std::uint32_t value : {r.eax, r.ebx, r.ecx, r.edx}) append_register(bytes, value);
  }
  // Cuts at the first NUL. find returns npos when there is none, and min then keeps all 48 bytes.
  bytes.resize(std::min(bytes.find('\0'), bytes.size()));
  if (!settings::is_valid_utf8(bytes)) return "Invalid Processor Brand String";
  // Trimming removes blank padding around the brand; the UTF-8 check runs first, on the untrimmed
  // bytes.
  return std::string(settings::trim_white_space(bytes));
}

CpuVendor vendor_from_text(std::string_view vendor_text) {
  if (vendor_text == "GenuineIntel") return CpuVendor::Intel;
  if (vendor_text == "AuthenticAMD") return CpuVendor::Amd;
  // Any other text, InvalidVendorString included, gives Unknown; Apple is never returned here.
  return CpuVendor::Unknown;
}

CpuInfo build_cpu_info(const CpuidReader& cpuid, std::uint64_t physical_cores, std::uint64_t logical_cores) {
  CpuInfo info;
  info.vendor = vendor_from_text(cpu_vendor_text(cpuid));
  info.brand = cpu_brand_text(cpuid);
  // The physical count passed in falls back to the logical count when sysfs gives 0, so an
  // unreadable topology reads as no hyperthreading. For example, 8 physical and 16 logical gives
  // true.
  info.hyperthreading = physical_cores < logical_cores;
  return info;
}

std::uint64_t physical_or_logical(std::uint64_t physical_cores, std::uint64_t logical_cores) {
  // 0 is what count_physical_cores returns when no topology file could be read.
  return physical_cores != 0 ? physical_cores : logical_cores;
}

bool rocm_probe(const std::function<bool(const std::string&)>& exists,
                const std::optional<std::string>& rocm_path) {
  // The library file is checked first; the environment decides only when the file is absent.
  if (exists(kRocmLibrary)) return true;
  // Any set ROCM_PATH that is valid UTF-8 counts, even an empty value or a path that does not
  // exist; a value that is not UTF-8 counts as unset.
  return rocm_path && settings::is_valid_utf8(*rocm_path);
}

HardwareCapabilities build_hardware_capabilities(const CpuFeatures& features, std::uint64_t logical_cores,
                                                 std::uint64_t physical_cores, bool cuda_available,
                                                 bool rocm_available) {
  HardwareCapabilities caps;
  caps.logical_cores = logical_cores;
  caps.physical_cores = physical_cores;
  caps.has_avx2 = features.avx2;
  caps.has_avx512 = features.avx512f;
  caps.has_fma = features.fma;
  caps.cuda_available = cuda_available;
  caps.rocm_available = rocm_available;
  return caps;
}

std::string_view best_simd(const HardwareCapabilities& caps) {
  // Order is preference. AVX-512 suffices on its own, but AVX2 also needs FMA, so AVX2 without FMA
  // falls through to Scalar, because nothing here sets SVE or NEON.
  if (caps.has_avx512) return "AVX-512";
  if (caps.has_avx2 && caps.has_fma) return "AVX2+FMA";
  if (caps.has_sve) return "SVE";
  if (caps.has_neon) return "NEON";
  return "Scalar";
}

std::optional<std::string_view> best_gpu(const HardwareCapabilities& caps) {
  // Only the first runtime present is named, even when several are.
  if (caps.metal_available) return "Metal";
  if (caps.cuda_available) return "CUDA";
  if (caps.rocm_available) return "ROCm";
  return std::nullopt;
}

std::string capabilities_summary(const HardwareCapabilities& caps) {
  std::string text = "CPU: ";
  text += arch_debug_name(caps.arch);
  // The L2 size is printed in bytes, for example the default 524288.
  text += " (" + std::to_string(caps.logical_cores) + " cores, " + std::to_string(caps.l2_cache) +
          " L2 Cache, SIMD: ";
  text += best_simd(caps);
  text += "), GPU: ";
  text += best_gpu(caps).value_or("None");
  return text;
}

std::uint64_t query_physical_core_count() {
  return physical_or_logical(platform::count_physical_cores(platform::kSysfsCpuRoot),
                             platform::logical_processor_count());
}

std::uint64_t physical_core_count() {
  // Computed on the first call and kept; later calls do not see cores brought online or offline.
  static const std::uint64_t count = query_physical_core_count();
  return count;
}

const CpuInfo& cpu_info() {
  // Allocated and never freed, so the reference stays valid while other statics are destroyed at
  // exit. It queries the physical count afresh rather than reading physical_core_count.
  static const CpuInfo* info =
      new CpuInfo(build_cpu_info(real_cpuid(), query_physical_core_count(), platform::logical_processor_count()));
  return *info;
}

const HardwareCapabilities& hardware_capabilities() {
  // Runs once. cuda_is_available starts the one-time driver load here if nothing has started it
  // yet.
  static const HardwareCapabilities caps = [] {
    const CpuFeatures& features = cpu_features();
    const std::uint64_t logical = platform::logical_processor_count();
    const std::uint64_t physical = query_physical_core_count();
    const bool cuda = cuda::cuda_is_available();
    const bool rocm = rocm_probe(platform::path_exists, settings::read_env("ROCM_PATH"));
    return build_hardware_capabilities(features, logical, physical, cuda, rocm);
  }();
  return caps;
}

}  // namespace tarnix
