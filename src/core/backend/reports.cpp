/*
 * Builds the module's machine and backend reports. It reads the hardware capabilities and the
 * linear-algebra backend info and packs them into Records, whose field order is the key order
 * callers see. The capability report nests a cpu record and a gpu record. The summary text and the
 * policy code are passed through with no reshaping.
 */
#include "core/backend/reports.h"

#include "core/backend/backend_policy.h"
#include "core/backend/blas_backend.h"
#include "core/platform/hardware.h"

namespace tarnix {

Record system_capabilities_report() {
  const HardwareCapabilities& caps = hardware_capabilities();
  Record cpu{{
      {"arch", std::string(arch_debug_name(caps.arch))},
      {"cores", caps.logical_cores},
      {"physical_cores", caps.physical_cores},
      {"has_avx2", caps.has_avx2},
      {"has_avx512", caps.has_avx512},
      {"has_fma", caps.has_fma},
      {"has_neon", caps.has_neon},
      {"l1_cache", caps.l1_cache},
      {"l2_cache", caps.l2_cache},
      {"l3_cache", caps.l3_cache},
      {"best_simd", std::string(best_simd(caps))},
  }};
  Record gpu{{
      {"metal_available", caps.metal_available},
      {"cuda_available", caps.cuda_available},
      {"rocm_available", caps.rocm_available},
  }};
  // best_gpu is appended after the three availability flags and only when one is found, so the gpu
  // record has either three or four fields.
  if (auto name = best_gpu(caps)) gpu.fields.push_back({"best_gpu", std::string(*name)});
  return Record{{{"cpu", std::move(cpu)}, {"gpu", std::move(gpu)}}};
}

std::string capabilities_summary_report() { return capabilities_summary(hardware_capabilities()); }

Record math_backend_info_report() {
  // The info is copied once, so all seven fields below come from the same value.
  const MathBackendInfo info = math_backend_info();
  return Record{{
      {"backend", std::string(blas_display_name(info.backend))},
      {"vendor", std::string(vendor_display_name(info.vendor))},
      {"threads", info.threads},
      {"hyperthreading", info.hyperthreading},
      {"brand", info.brand},
      {"physical_cores", info.physical_cores},
      {"logical_cores", info.logical_cores},
  }};
}

// The enum's underlying value is exposed as a plain integer, so the meaning of each code follows
// the enum's declaration.
std::uint64_t backend_policy_code() { return static_cast<std::uint64_t>(backend_policy()); }

}  // namespace tarnix
