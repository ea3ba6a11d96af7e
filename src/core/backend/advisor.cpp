/*
 * Gives backend advice that never touches dispatch. recommended_backend_name first lets a present
 * GPU take very large operation counts. It then sorts work by operations per byte against cache
 * sizes. workload_report runs decide on a WorkloadMachine and formats a fixed-layout text report.
 * analyse_workload fills that machine from CPUID, the operating system's vendor string, CPU
 * feature flags and a CUDA device count.
 */
#include "core/backend/advisor.h"

#include <algorithm>
#include <cctype>

#include "core/backend/backend_policy.h"
#include "core/platform/cpuinfo.h"
#include "core/platform/cuda_driver.h"
#include "core/runtime/cpu_features.h"

namespace tarnix {
namespace {

constexpr float kMemoryBoundIntensity = 0.5f;
constexpr std::uint64_t kSmallComputeFlops = 100'000;

// AVX-512 alone also maps to the AVX2 kernel name; NEON is checked only when neither x86 flag is
// set.
std::string_view cpu_kernel_name(const HardwareCapabilities& caps) {
  if (caps.has_avx2 || caps.has_avx512) return "CustomAVX2";
  if (caps.has_neon) return "CustomNeon";
  return "GenericCPU";
}

struct Decision {
  RecommendedBackend backend;
  std::string reason;
  std::string_view performance_class;
};

// Tests run in order: with small 256 and gpu 2048, size 4096 on a GPU machine gives Cuda, size
// 1000 gives Faer, and size 100 gives Simd or Naive by machine.avx2.
Decision decide(const WorkloadMachine& machine, std::uint64_t size, std::uint64_t small, std::uint64_t gpu) {
  const auto text = [](std::uint64_t n) { return std::to_string(n); };
  if (machine.gpu && size > gpu)
    return {RecommendedBackend::Cuda, "GPU available + large matrix (" + text(size) + " > " + text(gpu) + ")", "HPC"};
  // Any size above small gets Faer, whether or not SIMD is present.
  if (size > small) return {RecommendedBackend::Faer, "Pure Rust fallback (default safe)", "Medium"};
  const std::string small_matrix = "Small matrix (" + text(size) + " <= " + text(small) + ")";
  if (machine.avx2)
    return {RecommendedBackend::Simd, small_matrix + " with SIMD features available", "Medium (Small Kernel)"};
  return {RecommendedBackend::Naive, small_matrix + " but no SIMD features detected", "Low"};
}

}  // namespace

std::string_view recommended_backend_name(const HardwareCapabilities& caps, std::uint64_t flops,
                                          std::uint64_t memory_bytes) {
  // CUDA is preferred over Metal; when neither is present, the CPU rules below still apply to
  // large work.
  if (flops > kGpuFlopThreshold) {
    if (caps.cuda_available) return "CUDA";
    if (caps.metal_available) return "Metal";
  }
  // Clamping to 1 avoids dividing by zero: 0 flops over 0 bytes gives intensity 0, which counts as
  // memory-bound.
  const std::uint64_t bytes = std::max<std::uint64_t>(memory_bytes, 1);
  const float intensity = static_cast<float>(flops) / static_cast<float>(bytes);
  // Example: 1,000 flops over 4,000 bytes is intensity 0.25, so the byte count against
  // caps.l2_cache and caps.l3_cache picks the CPU kernel, Faer or OpenBLAS.
  if (intensity < kMemoryBoundIntensity) {
    if (bytes < caps.l2_cache) return cpu_kernel_name(caps);
    if (bytes < caps.l3_cache) return "Faer";
    return "OpenBLAS";
  }
  // Compute-bound work of at least 100,000 operations gets MKL only with AVX-512, otherwise Faer.
  if (flops >= kSmallComputeFlops) return caps.has_avx512 ? "MKL" : "Faer";
  return cpu_kernel_name(caps);
}

std::string recommend_backend(std::uint64_t flops, std::uint64_t memory_bytes, bool /*is_batched*/) {
  return std::string(recommended_backend_name(hardware_capabilities(), flops, memory_bytes));
}

std::string_view recommended_backend_debug_name(RecommendedBackend backend) {
  switch (backend) {
    case RecommendedBackend::Cuda: return "Cuda";
    case RecommendedBackend::Metal: return "Metal";
    case RecommendedBackend::Mkl: return "Mkl";
    case RecommendedBackend::OpenBlas: return "OpenBlas";
    case RecommendedBackend::Faer: return "Faer";
    case RecommendedBackend::Simd: return "Simd";
    // Naive falls out of the switch so that any value outside the enum also returns "Naive".
    case RecommendedBackend::Naive: break;
  }
  return "Naive";
}

CpuVendor vendor_from_os_vendor_id(std::string_view os_vendor_id) {
  // Lower-casing byte by byte makes the substring tests ignore case; since "intel" is tested
  // first, a string holding both names maps to Intel.
  std::string lower(os_vendor_id);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower.find("intel") != std::string::npos) return CpuVendor::Intel;
  if (lower.find("amd") != std::string::npos) return CpuVendor::Amd;
  if (lower.find("apple") != std::string::npos) return CpuVendor::Apple;
  return CpuVendor::Unknown;
}

std::string workload_report(const WorkloadMachine& machine, std::uint64_t matrix_size,
                            std::uint64_t small_threshold, std::uint64_t gpu_threshold) {
  const Decision d = decide(machine, matrix_size, small_threshold, gpu_threshold);
  const auto yes_no = [](bool b) { return b ? "Yes" : "No"; };
  const std::string size = std::to_string(matrix_size);
  std::string report = "Hardware Summary:\nCPU: ";
  report += vendor_debug_name(machine.vendor);
  report += "\nAVX2: ";
  report += yes_no(machine.avx2);
  report += "\nAVX512: ";
  report += yes_no(machine.avx512);
  report += machine.gpu ? "\nGPU: Available (NVIDIA GPU (Dynamically Loaded))" : "\nGPU: None (N/A)";
  report += "\n\nWorkload: " + size + "x" + size + " matmul\n\nDecision:\n\u2192 ";
  report += recommended_backend_debug_name(d.backend);
  report += " selected\nReason: " + d.reason + "\nExpected Performance Class: ";
  report += d.performance_class;
  report += "\nFallback Chain: Cuda/Metal \u2192 MKL \u2192 OpenBLAS \u2192 Faer \u2192 SIMD \u2192 Naive";
  return report;
}

std::string analyse_workload(std::uint64_t matrix_size, std::uint64_t small_threshold,
                             std::uint64_t gpu_threshold) {
  WorkloadMachine machine;
  // CPUID is asked first; the operating system's first processor vendor string is consulted only
  // when that yields Unknown.
  machine.vendor = vendor_from_text(cpu_vendor_text([](std::uint32_t leaf, std::uint32_t sub) { return cpuid(leaf, sub); }));
  if (machine.vendor == CpuVendor::Unknown) machine.vendor = vendor_from_os_vendor_id(platform::first_processor_vendor_id());
  machine.avx2 = cpu_features().avx2;
  machine.avx512 = cpu_features().avx512f;
  const auto devices = cuda::probe_cuda_device_count();
  // A failed probe and a zero device count both leave gpu false.
  machine.gpu = devices && *devices >= 1;
  return workload_report(machine, matrix_size, small_threshold, gpu_threshold);
}

}  // namespace tarnix
