/*
 * Tests the backend advisor through four value-parameterized tables and one whole-text check.
 * recommended_backend_name is driven across machines and workload sizes, workload_report's
 * decision rows are matched inside its text, vendor_from_os_vendor_id maps identifiers to
 * CpuVendor, and platform::first_vendor_id reads cpuinfo-style text. Each case struct has a
 * PrintTo so a failing parameter is shown by its label.
 */
#include "core/backend/advisor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "core/platform/cpuinfo.h"

namespace tarnix {
namespace {

// Sets only the flags the advisor's rules read; every other field keeps HardwareCapabilities'
// defaults.
HardwareCapabilities machine(bool avx2, bool avx512, bool neon = false, bool cuda = false, bool metal = false) {
  HardwareCapabilities caps;
  caps.has_avx2 = avx2;
  caps.has_avx512 = avx512;
  caps.has_neon = neon;
  caps.cuda_available = cuda;
  caps.metal_available = metal;
  return caps;
}

struct RecommendCase {
  const char* label;
  HardwareCapabilities caps;
  std::uint64_t flops, memory_bytes;
  const char* expected;
};

// gtest prints a failing parameter through PrintTo; without it the struct would be dumped as raw
// bytes.
void PrintTo(const RecommendCase& c, std::ostream* os) { *os << c.label; }

class Recommend : public ::testing::TestWithParam<RecommendCase> {};

TEST_P(Recommend, Names) {
  const auto& c = GetParam();
  EXPECT_EQ(recommended_backend_name(c.caps, c.flops, c.memory_bytes), c.expected);
}

const HardwareCapabilities kAvx2 = machine(true, false);
const HardwareCapabilities kAvx512 = machine(true, true);

// The cases expect this order: a GPU only when flops exceed 100,000,000, CUDA before Metal; then
// work with fewer flops than half its bytes is memory-bound and goes by bytes, below 524288 to
// CustomAVX2, below 16777216 to Faer, else OpenBLAS; then 100000 flops or more go to MKL with
// AVX-512 or else Faer; smaller work goes by vector unit: CustomAVX2 when either x86 flag is set,
// then CustomNeon, then GenericCPU.
INSTANTIATE_TEST_SUITE_P(
    Rules, Recommend,
    ::testing::Values(
        RecommendCase{"GpuAboveThreshold", machine(true, false, false, true), 100000001, 1, "CUDA"},
        RecommendCase{"GpuAtThresholdIsNotEnough", machine(true, false, false, true), 100000000, 1, "Faer"},
        RecommendCase{"CudaBeforeMetal", machine(true, false, false, true, true), 200000000, 1, "CUDA"},
        RecommendCase{"MetalWithoutCuda", machine(true, false, false, false, true), 200000000, 1, "Metal"},
        RecommendCase{"LargeWithoutGpuByIntensity", kAvx2, 200000000, 1000000000, "OpenBLAS"},
        RecommendCase{"NothingAtAll", kAvx2, 0, 0, "CustomAVX2"},
        RecommendCase{"MemoryBoundInL2", kAvx2, 1000, 524287, "CustomAVX2"},
        RecommendCase{"MemoryBoundAtL2", kAvx2, 1000, 524288, "Faer"},
        RecommendCase{"MemoryBoundBetweenL2AndL3", kAvx2, 1000, 1000000, "Faer"},
        RecommendCase{"MemoryBoundAtL3", kAvx2, 1000, 16777216, "OpenBLAS"},
        RecommendCase{"IntensityExactlyHalf", kAvx2, 1, 2, "CustomAVX2"},
        RecommendCase{"ComputeBoundLargeAvx2", kAvx2, 100000, 1, "Faer"},
        RecommendCase{"ComputeBoundLargeAvx512", kAvx512, 100000, 1, "MKL"},
        RecommendCase{"ComputeBoundSmall", kAvx512, 99999, 1, "CustomAVX2"},
        RecommendCase{"Avx512WithoutAvx2Flag", machine(false, true), 10, 1, "CustomAVX2"},
        RecommendCase{"Neon", machine(false, false, true), 10, 1, "CustomNeon"},
        RecommendCase{"NoVectorUnit", machine(false, false), 10, 1, "GenericCPU"},
        // Both counts pass through single precision: 2^24 + 1 operations on
        // 2^25 + 2 bytes round to exactly one half.
        RecommendCase{"IntensityInSinglePrecision", kAvx2, 16777217, 33554434, "Faer"}));

struct DecisionCase {
  const char* label;
  bool gpu, avx2;
  std::uint64_t size, small, gpu_threshold;
  const char* decision;
  const char* reason;
  const char* performance_class;
};

void PrintTo(const DecisionCase& c, std::ostream* os) { *os << c.label; }

class Workload : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(Workload, DecidesFirstRowThatApplies) {
  const auto& c = GetParam();
  // The brace list sets vendor, AVX2, AVX-512 and GPU in that order, as the whole-text test's
  // summary shows. Only the decision block is matched, as a substring, so the hardware summary
  // above it is left free.
  const std::string report = workload_report({CpuVendor::Amd, c.avx2, false, c.gpu}, c.size, c.small, c.gpu_threshold);
  EXPECT_NE(report.find(std::string("\n\u2192 ") + c.decision + " selected\nReason: " + c.reason +
                        "\nExpected Performance Class: " + c.performance_class + "\n"),
            std::string::npos)
      << report;
}

// Rows are taken in order: a GPU with size strictly above gpu_threshold gives Cuda; otherwise a
// size at most small gives Simd with AVX2 or Naive without; anything else gives Faer.
// AtSmallThreshold shows the GPU row wins over the small row, and LargestCounts shows the
// comparisons hold at the top of the 64-bit range with the numbers printed in full.
INSTANTIATE_TEST_SUITE_P(
    Rows, Workload,
    ::testing::Values(
        DecisionCase{"GpuLarge", true, true, 2048, 256, 1024, "Cuda", "GPU available + large matrix (2048 > 1024)", "HPC"},
        DecisionCase{"GpuAtThreshold", true, true, 1024, 256, 1024, "Faer", "Pure Rust fallback (default safe)", "Medium"},
        DecisionCase{"NoGpuLarge", false, true, 4096, 256, 1024, "Faer", "Pure Rust fallback (default safe)", "Medium"},
        DecisionCase{"SmallWithAvx2", false, true, 128, 256, 1024, "Simd",
                     "Small matrix (128 <= 256) with SIMD features available", "Medium (Small Kernel)"},
        DecisionCase{"AtSmallThreshold", true, true, 256, 256, 0, "Cuda", "GPU available + large matrix (256 > 0)", "HPC"},
        DecisionCase{"EqualIsSmall", false, true, 256, 256, 1024, "Simd",
                     "Small matrix (256 <= 256) with SIMD features available", "Medium (Small Kernel)"},
        DecisionCase{"SmallWithoutSimd", false, false, 3, 256, 1024, "Naive",
                     "Small matrix (3 <= 256) but no SIMD features detected", "Low"},
        DecisionCase{"LargestCounts", false, false, 18446744073709551615u, 18446744073709551615u, 0, "Naive",
                     "Small matrix (18446744073709551615 <= 18446744073709551615) but no SIMD features detected",
                     "Low"}));

// Pins the full layout: a blank line before the workload and before the decision, and no newline
// after the fallback chain.
TEST(WorkloadReport, WholeTextWithGpu) {
  EXPECT_EQ(workload_report({CpuVendor::Apple, true, true, true}, 4096, 256, 1024),
            "Hardware Summary:\nCPU: Apple\nAVX2: Yes\nAVX512: Yes\nGPU: Available (NVIDIA GPU (Dynamically Loaded))\n"
            "\nWorkload: 4096x4096 matmul\n\nDecision:\n\u2192 Cuda selected\n"
            "Reason: GPU available + large matrix (4096 > 1024)\nExpected Performance Class: HPC\n"
            "Fallback Chain: Cuda/Metal \u2192 MKL \u2192 OpenBLAS \u2192 Faer \u2192 SIMD \u2192 Naive");
}

struct VendorCase {
  const char* label;
  const char* os_vendor_id;
  CpuVendor vendor;
};

void PrintTo(const VendorCase& c, std::ostream* os) { *os << c.label; }

class OsVendor : public ::testing::TestWithParam<VendorCase> {};

// The cases show the identifier is lowercased and searched for intel before amd, so text holding
// both gives Intel; identifiers naming neither vendor, and the empty string, give Unknown.
TEST_P(OsVendor, ByLowerCasedSubstring) {
  EXPECT_EQ(vendor_from_os_vendor_id(GetParam().os_vendor_id), GetParam().vendor);
}

INSTANTIATE_TEST_SUITE_P(Identifiers, OsVendor,
                         ::testing::Values(VendorCase{"Intel", "GenuineIntel", CpuVendor::Intel},
                                           VendorCase{"Amd", "AuthenticAMD", CpuVendor::Amd},
                                           VendorCase{"IntelTestedFirst", "INTELAMD", CpuVendor::Intel},
                                           VendorCase{"Apple", "Apple", CpuVendor::Apple},
                                           VendorCase{"Centaur", "CentaurHauls", CpuVendor::Unknown},
                                           VendorCase{"Hygon", "HygonGenuine", CpuVendor::Unknown},
                                           VendorCase{"Empty", "", CpuVendor::Unknown}));

struct CpuinfoCase {
  const char* label;
  const char* text;
  const char* vendor_id;
};

void PrintTo(const CpuinfoCase& c, std::ostream* os) { *os << c.label; }

class Cpuinfo : public ::testing::TestWithParam<CpuinfoCase> {};

// Only the first vendor_id field counts; its value is taken after the colon with the surrounding
// blanks dropped, up to the line end or the end of the text, and text without the field gives an
// empty result.
TEST_P(Cpuinfo, FirstVendorId) { EXPECT_EQ(platform::first_vendor_id(GetParam().text), GetParam().vendor_id); }

INSTANTIATE_TEST_SUITE_P(
    Texts, Cpuinfo,
    ::testing::Values(CpuinfoCase{"FirstOfSeveral", "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\n\n"
                                  "processor\t: 1\nvendor_id\t: AuthenticAMD\n",
                                  "GenuineIntel"},
                      CpuinfoCase{"NoLineEnd", "vendor_id : HygonGenuine", "HygonGenuine"},
                      CpuinfoCase{"NoVendorField", "processor\t: 0\nCPU implementer\t: 0x41\n", ""},
                      CpuinfoCase{"Empty", "", ""}));

}  // namespace
}  // namespace tarnix
