/*
 * Detects AVX2, FMA and AVX-512F. decode_cpu_features asks CPUID for the highest leaf, then reads
 * leaf 1 for OSXSAVE and FMA. It reads XCR0 only when OSXSAVE is set, and reads leaf 7 only when
 * the highest leaf reaches 7. A feature counts only when XCR0 shows the operating system saves its
 * registers. The readers are passed in as functions; cpu_features binds them to the real
 * instructions and caches the result.
 */
#include "core/runtime/cpu_features.h"

#include <cpuid.h>

namespace tarnix {
namespace {

constexpr std::uint32_t kLeaf1EcxFma = 1u << 12;
constexpr std::uint32_t kLeaf1EcxOsxsave = 1u << 27;
constexpr std::uint32_t kLeaf7EbxAvx2 = 1u << 5;
constexpr std::uint32_t kLeaf7EbxAvx512f = 1u << 16;

// XCR0 bits: SSE and AVX (YMM upper halves) state; opmask, ZMM upper halves
// and the upper sixteen ZMM registers.
constexpr std::uint64_t kXcr0Avx = 0x6;
constexpr std::uint64_t kXcr0Avx512 = 0xE0;

}  // namespace

CpuidRegisters cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
  CpuidRegisters r;
  __cpuid_count(leaf, subleaf, r.eax, r.ebx, r.ecx, r.edx);
  return r;
}

std::uint64_t xgetbv0() {
  std::uint32_t lo = 0, hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  // XGETBV returns XCR0 split across EDX (high half) and EAX (low half).
  return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

CpuFeatures decode_cpu_features(const CpuidReader& cpuid, const Xcr0Reader& xcr0) {
  CpuFeatures f;
  const std::uint32_t highest = cpuid(0, 0).eax;
  // A highest leaf below 1 leaves every feature false.
  if (highest < 1) return f;
  const CpuidRegisters leaf1 = cpuid(1, 0);
  if (!(leaf1.ecx & kLeaf1EcxOsxsave)) return f;  // no XGETBV, no saved vector state
  const std::uint64_t saved = xcr0();
  const bool avx_state = (saved & kXcr0Avx) == kXcr0Avx;
  // AVX-512 state also requires the AVX state bits.
  const bool avx512_state = avx_state && (saved & kXcr0Avx512) == kXcr0Avx512;
  f.fma = avx_state && (leaf1.ecx & kLeaf1EcxFma);
  if (highest >= 7) {
    const CpuidRegisters leaf7 = cpuid(7, 0);
    f.avx2 = avx_state && (leaf7.ebx & kLeaf7EbxAvx2);
    f.avx512f = avx512_state && (leaf7.ebx & kLeaf7EbxAvx512f);
  }
  return f;
}

const CpuFeatures& cpu_features() {
  // The function-local static is initialised once, thread-safely, on the first call.
  static const CpuFeatures features = decode_cpu_features(
      [](std::uint32_t leaf, std::uint32_t subleaf) { return cpuid(leaf, subleaf); }, [] { return xgetbv0(); });
  return features;
}

}  // namespace tarnix
