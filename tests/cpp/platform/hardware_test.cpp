/*
 * Tests CPU identification built from a fake CPUID reader, physical-core counting over a temporary
 * sysfs-style directory tree, ROCm detection through injected predicates, and the capability
 * summary text. It also checks the process-wide hardware_capabilities() record on the machine
 * running the tests. build_cpu_info, rocm_probe and build_hardware_capabilities take their inputs
 * as arguments, so the tests can pass made-up values in place of real hardware queries.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/platform/hardware.h"
#include "core/platform/system.h"

namespace tarnix {
namespace {

// A processor answering CPUID with a given vendor (12 bytes), highest extended
// leaf and brand (up to 48 bytes, NUL-padded).
struct FakeCpu {
  // Must be at least 12 bytes, since the leaf-0 answer copies 12 bytes from it.
  std::string vendor;
  // Brand leaves are read only when this reaches 0x80000004, as the NoBrandLeaves case shows.
  std::uint32_t highest_extended;
  std::string brand;

  // The lambda captures this, so the FakeCpu must outlive the reader it returns; other leaves get
  // a default CpuidRegisters.
  CpuidReader reader() const {
    return [this](std::uint32_t leaf, std::uint32_t) {
      CpuidRegisters r;
      if (leaf == 0) {
        // Vendor text is spread over ebx, edx, ecx in that order, 4 bytes each.
        std::memcpy(&r.ebx, vendor.data(), 4);
        std::memcpy(&r.edx, vendor.data() + 4, 4);
        std::memcpy(&r.ecx, vendor.data() + 8, 4);
      } else if (leaf == 0x80000000) {
        r.eax = highest_extended;
      } else if (leaf >= 0x80000002 && leaf <= 0x80000004) {
        // Padding to 48 bytes lets short brands fill all three leaves; leaf 0x80000003, for
        // example, copies bytes 16–31 into the registers' first 16 bytes.
        std::string bytes = brand;
        bytes.resize(48, '\0');
        std::memcpy(&r, bytes.data() + 16 * (leaf - 0x80000002), 16);
      }
      return r;
    };
  }
};

struct IdentityCase {
  std::string name;
  FakeCpu cpu;
  CpuVendor vendor;
  std::string brand;
};

// Shown in the test's name.
void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

class CpuIdentity : public testing::TestWithParam<IdentityCase> {};

TEST_P(CpuIdentity, VendorAndBrand) {
  const IdentityCase& c = GetParam();
  // The core counts are physical then logical (see the hyperthreading test); they do not affect
  // vendor or brand.
  const CpuInfo info = build_cpu_info(c.cpu.reader(), 8, 8);
  EXPECT_EQ(info.vendor, c.vendor);
  EXPECT_EQ(info.brand, c.brand);
}

// Exactly 48 characters, so the brand leaves hold no NUL at all.
const std::string k48 = "AMD EPYC 9999 96-Core Processor with a long name";

// The cases show that blanks at either end are trimmed, a NUL ends the brand, vendor text is used
// when the brand leaves are absent, vendor matching is case-sensitive, and invalid bytes give
// fixed replacement texts.
INSTANTIATE_TEST_SUITE_P(
    Processors, CpuIdentity,
    testing::Values(
        IdentityCase{"Intel", {"GenuineIntel", 0x80000008, "Intel(R) Xeon(R) CPU"}, CpuVendor::Intel,
                     "Intel(R) Xeon(R) CPU"},
        IdentityCase{"AmdLeadingBlanks", {"AuthenticAMD", 0x80000008, "        AMD EPYC 7B13  "}, CpuVendor::Amd,
                     "AMD EPYC 7B13"},
        IdentityCase{"BrandWithoutNulKeepsAll48Bytes", {"AuthenticAMD", 0x80000004, k48}, CpuVendor::Amd, k48},
        IdentityCase{"BrandStopsAtFirstNul", {"GenuineIntel", 0x80000004, std::string("Core\0i7", 7)},
                     CpuVendor::Intel, "Core"},
        IdentityCase{"EmptyBrand", {"GenuineIntel", 0x80000004, ""}, CpuVendor::Intel, ""},
        IdentityCase{"NoBrandLeavesGivesVendorText", {"GenuineIntel", 0x80000003, "ignored"}, CpuVendor::Intel,
                     "GenuineIntel"},
        IdentityCase{"OtherVendorIsUnknown", {"HygonGenuine", 0x80000008, "Hygon C86"}, CpuVendor::Unknown,
                     "Hygon C86"},
        IdentityCase{"VendorCaseMatters", {"genuineintel", 0x80000008, "x"}, CpuVendor::Unknown, "x"},
        IdentityCase{"InvalidVendorBytes", {"Genuine\xFFntel", 0x80000001, ""}, CpuVendor::Unknown,
                     "InvalidVendorString"},
        IdentityCase{"InvalidBrandBytes", {"AuthenticAMD", 0x80000004, "AMD \xC0\xAF"}, CpuVendor::Amd,
                     "Invalid Processor Brand String"}));

TEST(CpuInfo, HyperthreadingWhenFewerPhysicalCores) {
  const FakeCpu cpu{"AuthenticAMD", 0x80000004, "x"};
  // Hyperthreading is reported only when logical cores exceed physical ones.
  EXPECT_TRUE(build_cpu_info(cpu.reader(), 8, 16).hyperthreading);
  EXPECT_FALSE(build_cpu_info(cpu.reader(), 8, 8).hyperthreading);
  // A physical count of 0 falls back to the logical count.
  EXPECT_EQ(physical_or_logical(0, 12), 12u);
  EXPECT_EQ(physical_or_logical(6, 12), 6u);
}

// A sysfs cpu tree with one folder per logical processor and its sibling list.
class SysfsTree : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps parallel test processes apart, and remove_all clears
    // anything left from an earlier run.
    root_ = std::filesystem::temp_directory_path() / ("tarnix_sysfs_" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  // A null file creates the topology folder with no sibling list in it.
  void add_cpu(const std::string& name, const char* file, const std::string& siblings) {
    const auto topology = root_ / name / "topology";
    std::filesystem::create_directories(topology);
    // A trailing newline is written, so the reader must accept one.
    if (file) std::ofstream(topology / file) << siblings << "\n";
  }
  std::filesystem::path root_;
};

// The distinct sets are {0,4}, {1,5} and {2}, giving 3. thread_siblings_list is used when
// core_cpus_list is absent, non-cpuN folders are ignored, and cpu3 is skipped.
TEST_F(SysfsTree, CountsDistinctSiblingSets) {
  add_cpu("cpu0", "core_cpus_list", "0,4");
  add_cpu("cpu4", "core_cpus_list", "0,4");
  add_cpu("cpu1", "core_cpus_list", "1,5");
  add_cpu("cpu5", "core_cpus_list", "1,5");
  add_cpu("cpu2", "thread_siblings_list", "2");  // older kernels
  add_cpu("cpufreq", "core_cpus_list", "9");     // not a processor folder
  add_cpu("cpu3", nullptr, "");                  // no topology to read
  EXPECT_EQ(platform::count_physical_cores(root_.string()), 3u);
}

// Both an empty tree and a missing root give 0, which physical_or_logical turns into the logical
// count.
TEST_F(SysfsTree, NothingReadableGivesZero) {
  EXPECT_EQ(platform::count_physical_cores(root_.string()), 0u);
  EXPECT_EQ(platform::count_physical_cores((root_ / "missing").string()), 0u);
}

TEST(RocmProbe, LibraryFileOrValidRocmPath) {
  // Only the exact kRocmLibrary path exists for this predicate.
  const auto present = [](const std::string& p) { return p == kRocmLibrary; };
  const auto absent = [](const std::string&) { return false; };
  EXPECT_TRUE(rocm_probe(present, std::nullopt));
  // Any given path counts, even an empty one, unless it is rejected as invalid, as the last line
  // shows.
  EXPECT_TRUE(rocm_probe(absent, std::string("")));
  EXPECT_TRUE(rocm_probe(absent, std::string("/opt/rocm")));
  EXPECT_FALSE(rocm_probe(absent, std::nullopt));
  EXPECT_FALSE(rocm_probe(absent, std::string("/opt/\xFF")));
}

struct ReportCase {
  std::string name;
  CpuFeatures features;
  bool cuda, rocm;
  std::string summary;
};

// Shown in the test's name.
void PrintTo(const ReportCase& c, std::ostream* os) { *os << c.name; }

class CapabilityReport : public testing::TestWithParam<ReportCase> {};

TEST_P(CapabilityReport, Summary) {
  const ReportCase& c = GetParam();
  // The summary reports the first count passed, 16.
  EXPECT_EQ(capabilities_summary(build_hardware_capabilities(c.features, 16, 8, c.cuda, c.rocm)), c.summary);
}

// AVX-512 is named over the others, AVX2 without FMA is reported as Scalar, and CUDA is named over
// ROCm when both are present.
INSTANTIATE_TEST_SUITE_P(
    Machines, CapabilityReport,
    testing::Values(
        ReportCase{"Avx2Fma", {true, true, false}, false, false,
                   "CPU: X86_64 (16 cores, 524288 L2 Cache, SIMD: AVX2+FMA), GPU: None"},
        ReportCase{"Avx512WinsOverEverything", {false, false, true}, false, false,
                   "CPU: X86_64 (16 cores, 524288 L2 Cache, SIMD: AVX-512), GPU: None"},
        ReportCase{"Avx2WithoutFmaIsScalar", {true, false, false}, false, true,
                   "CPU: X86_64 (16 cores, 524288 L2 Cache, SIMD: Scalar), GPU: ROCm"},
        ReportCase{"CudaBeforeRocm", {true, true, false}, true, true,
                   "CPU: X86_64 (16 cores, 524288 L2 Cache, SIMD: AVX2+FMA), GPU: CUDA"}));

TEST(HardwareCapabilities, FixedFieldsOnThisMachine) {
  const HardwareCapabilities& caps = hardware_capabilities();
  // The same object is returned on every call.
  EXPECT_EQ(&caps, &hardware_capabilities());
  EXPECT_EQ(caps.arch, CpuArch::X86_64);
  EXPECT_EQ(caps.logical_cores, platform::logical_processor_count());
  EXPECT_GE(caps.logical_cores, caps.physical_cores);
  EXPECT_GE(caps.physical_cores, 1u);
  EXPECT_EQ(caps.has_avx2, cpu_features().avx2);
  EXPECT_EQ(caps.has_avx512, cpu_features().avx512f);
  EXPECT_EQ(caps.has_fma, cpu_features().fma);
  EXPECT_FALSE(caps.has_neon || caps.has_sve || caps.metal_available);
  // These cache sizes are expected as fixed values, whatever the machine.
  EXPECT_EQ(caps.l1_cache, 32768u);
  EXPECT_EQ(caps.l3_cache, 16777216u);
}

}  // namespace
}  // namespace tarnix
