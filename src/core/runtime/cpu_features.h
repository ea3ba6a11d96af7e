// The processor's instruction-set features, detected once per process from
// CPUID and XGETBV. Every run-time ISA choice in the module asks here.
#pragma once

#include <cstdint>
#include <functional>

namespace tarnix {

struct CpuFeatures {
  bool avx2 = false;
  bool fma = false;
  bool avx512f = false;
};

// Features the processor has and the operating system saves the registers of.
const CpuFeatures& cpu_features();

struct CpuidRegisters {
  std::uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// One CPUID query (leaf, sub-leaf) on this processor.
CpuidRegisters cpuid(std::uint32_t leaf, std::uint32_t subleaf = 0);

// XCR0, the register-state components the operating system saves. Only valid
// when CPUID leaf 1 reports OSXSAVE.
std::uint64_t xgetbv0();

using CpuidReader = std::function<CpuidRegisters(std::uint32_t leaf, std::uint32_t subleaf)>;
using Xcr0Reader = std::function<std::uint64_t()>;

// The feature record for given CPUID answers and XCR0. XCR0 is read only when
// OSXSAVE is set, and leaf 7 only when the highest leaf reaches it; a feature
// whose register state the operating system does not save counts as absent.
CpuFeatures decode_cpu_features(const CpuidReader& cpuid, const Xcr0Reader& xcr0);

}  // namespace tarnix
