/*
 * Tests decode_cpu_features with fake CPUID and XGETBV readers, so each feature flag can be
 * checked against chosen register values. Each case sets the highest leaf, the leaf 1 ECX bits,
 * the leaf 7 EBX bits and XCR0. A flag is expected only when both the processor bit and the saved
 * register state allow it. The test also records whether leaf 7 or XGETBV was reached, and fails
 * if leaf 7 is asked beyond the highest leaf or XGETBV is used without OSXSAVE.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <string>

#include "core/runtime/cpu_features.h"

namespace tarnix {
namespace {

// kFma and kOsxsave are leaf 1 ECX bits, and kAvx2 and kAvx512f are leaf 7 EBX bits. The kXcr0
// masks are XCR0 values: in these cases kXcr0Avx turns off only avx512f, and kXcr0Sse also turns
// off avx2 and fma.
constexpr std::uint32_t kFma = 1u << 12, kOsxsave = 1u << 27;
constexpr std::uint32_t kAvx2 = 1u << 5, kAvx512f = 1u << 16;
constexpr std::uint64_t kXcr0Sse = 0x3, kXcr0Avx = 0x7, kXcr0Avx512 = 0xE7;

struct FeatureCase {
  std::string name;
  std::uint32_t highest_leaf;
  std::uint32_t leaf1_ecx;
  std::uint32_t leaf7_ebx;
  std::uint64_t xcr0;
  CpuFeatures expected;
};

// Shown in the test's name.
void PrintTo(const FeatureCase& c, std::ostream* os) { *os << c.name; }

class DecodeFeatures : public testing::TestWithParam<FeatureCase> {};

TEST_P(DecodeFeatures, NeedsProcessorBitAndSavedRegisterState) {
  const FeatureCase& c = GetParam();
  bool asked_leaf7 = false, read_xcr0 = false;
  const CpuFeatures f = decode_cpu_features(
      [&](std::uint32_t leaf, std::uint32_t) {
        // Registers the case does not set keep their defaults, so leaves other than 0, 1 and 7
        // give nothing.
        CpuidRegisters r;
        if (leaf == 0) r.eax = c.highest_leaf;
        if (leaf == 1) r.ecx = c.leaf1_ecx;
        if (leaf == 7) {
          asked_leaf7 = true;
          r.ebx = c.leaf7_ebx;
        }
        return r;
      },
      [&] {
        read_xcr0 = true;
        return c.xcr0;
      });
  EXPECT_EQ(f.avx2, c.expected.avx2);
  EXPECT_EQ(f.fma, c.expected.fma);
  EXPECT_EQ(f.avx512f, c.expected.avx512f);
  EXPECT_FALSE(asked_leaf7 && c.highest_leaf < 7) << "leaf 7 asked beyond the highest leaf";
  EXPECT_FALSE(read_xcr0 && !(c.leaf1_ecx & kOsxsave)) << "XGETBV used without OSXSAVE";
}

// HighestLeafBelow7 keeps fma, which comes from leaf 1, but loses avx2 and avx512f, which need
// leaf 7. Avx2WithoutFma shows the flags are decided separately.
INSTANTIATE_TEST_SUITE_P(
    Processors, DecodeFeatures,
    testing::Values(
        FeatureCase{"All", 0xD, kFma | kOsxsave, kAvx2 | kAvx512f, kXcr0Avx512, {true, true, true}},
        FeatureCase{"Avx2FmaNoAvx512", 0xD, kFma | kOsxsave, kAvx2, kXcr0Avx512, {true, true, false}},
        FeatureCase{"Avx512StateNotSaved", 0xD, kFma | kOsxsave, kAvx2 | kAvx512f, kXcr0Avx, {true, true, false}},
        FeatureCase{"AvxStateNotSaved", 0xD, kFma | kOsxsave, kAvx2 | kAvx512f, kXcr0Sse, {false, false, false}},
        FeatureCase{"NoOsxsave", 0xD, kFma, kAvx2 | kAvx512f, kXcr0Avx512, {false, false, false}},
        FeatureCase{"Avx2WithoutFma", 0xD, kOsxsave, kAvx2, kXcr0Avx, {true, false, false}},
        FeatureCase{"HighestLeafBelow7", 0x6, kFma | kOsxsave, kAvx2 | kAvx512f, kXcr0Avx512, {false, true, false}},
        FeatureCase{"HighestLeaf0", 0x0, kFma | kOsxsave, kAvx2, kXcr0Avx512, {false, false, false}}));

// cpu_features returns a reference to one object, so two calls give the same address.
TEST(CpuFeatures, IsOneRecordForTheProcess) { EXPECT_EQ(&cpu_features(), &cpu_features()); }

}  // namespace
}  // namespace tarnix
