/*
 * Checks the float math kernels in vmath with the audit helpers, where each Table is one code path
 * reached through available_paths, table_for or table, plus a scalar table without FMA. Sampled
 * audits run every unary, binary and double function over many inputs and require results within
 * one ulp, special values exact and the same bits on every path. Fixed cases pin single results to
 * the bit, the run tests check that any length and start give each element's own value, and the
 * last test checks which path the process picked.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "audit/vector_math_check.h"
#include "core/kernels/elementwise/vector_math.h"

// Shown in the tests' parameters.
namespace tarnix::audit {
// These overloads sit in the audit namespace so GoogleTest finds them by argument lookup and names
// each parameter after its function.
void PrintTo(const UnaryF32Function& f, std::ostream* os) { *os << f.name; }
void PrintTo(const BinaryF32Function& f, std::ostream* os) { *os << f.name; }
void PrintTo(const UnaryF64Function& f, std::ostream* os) { *os << f.name; }
}  // namespace tarnix::audit

namespace tarnix::vmath {
namespace {

using audit::available_paths;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();
// One exact quiet NaN bit pattern, used where a case demands that exact result.
const float kNan = std::bit_cast<float>(0x7FC00000u);

// Every path this processor has, and the scalar family of processors without FMA.
std::vector<std::pair<Path, const Table*>> every_table() {
  auto tables = available_paths();
  // The table without FMA is listed under Path::scalar too, so messages name it as scalar.
  tables.emplace_back(Path::scalar, &scalar_table_without_fma());
  return tables;
}

std::string path_list() {
  std::string s;
  for (const auto& p : available_paths()) s += std::string(path_name(p.first)) + " ";
  return s;
}

// The sampled audit: every 4099th float through each function on every path.
class SampledAudit : public testing::TestWithParam<audit::UnaryF32Function> {};

TEST_P(SampledAudit, WithinOneUlpSpecialsExactSameBitsOnEveryPath) {
  // Samples patterns across the whole 32-bit range, from 0 up to 2^32.
  const auto x = audit::bit_patterns(0, std::uint64_t{1} << 32, 4099);
  const audit::Findings found = audit::check_unary(GetParam(), available_paths(), x.data(), x.size());
  std::string examples;
  for (const auto& e : found.examples) examples += e + "\n";
  // On failure the message lists the paths checked and the examples the audit collected.
  EXPECT_TRUE(found.clean()) << "paths " << path_list() << "\n" << examples;
}

// The family of processors without FMA: its own bits, the same bounds.
TEST_P(SampledAudit, WithoutFmaWithinOneUlpAndSpecialsExact) {
  // A sparser sample, checked on the non-FMA table alone; available_paths is not consulted.
  const auto x = audit::bit_patterns(0, std::uint64_t{1} << 32, 16411);
  const audit::Findings found =
      audit::check_unary(GetParam(), {{Path::scalar, &scalar_table_without_fma()}}, x.data(), x.size());
  std::string examples;
  for (const auto& e : found.examples) examples += e + "\n";
  EXPECT_TRUE(found.clean()) << examples;
}

INSTANTIATE_TEST_SUITE_P(Functions, SampledAudit, testing::ValuesIn(audit::unary_f32_functions()));

class SampledBinaryAudit : public testing::TestWithParam<audit::BinaryF32Function> {};

TEST_P(SampledBinaryAudit, WithinOneUlpSpecialsExactSameBitsOnEveryPath) {
  // These 20 values crossed with each other give 400 pairs covering zeros, ±1, ±2, ±3, tiny and
  // huge values, the smallest subnormal, ±max, infinities and NaN.
  const float specials[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -0.5f, 2.0f, -2.0f, 3.0f, -3.0f, 1e-30f, -1e-30f,
                            1e30f, -1e30f, 1e-45f, kMax, -kMax, kInf, -kInf, kNan};
  std::vector<float> a, b;
  for (float u : specials) {
    for (float v : specials) {
      a.push_back(u);
      b.push_back(v);
    }
  }
  const auto bits = audit::bit_patterns(0, std::uint64_t{1} << 32, 65537);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    a.push_back(bits[i]);
    // Each sampled pattern is paired with another sample picked by a multiply-and-add index,
    // mixing patterns from far apart, and then comes an ordinary pair with a from 0 to 9.99 and b
    // from -30 to 30.
    b.push_back(bits[(i * 7919 + 13) % bits.size()]);
    a.push_back(static_cast<float>(i % 1000) * 0.01f);  // ordinary bases and exponents
    b.push_back(static_cast<float>(i % 601) * 0.1f - 30.0f);
  }
  const audit::Findings found = audit::check_binary(GetParam(), available_paths(), a.data(), b.data(), a.size());
  std::string examples;
  for (const auto& e : found.examples) examples += e + "\n";
  EXPECT_TRUE(found.clean()) << "paths " << path_list() << "\n" << examples;
}

INSTANTIATE_TEST_SUITE_P(Functions, SampledBinaryAudit, testing::ValuesIn(audit::binary_f32_functions()));

class SampledDoubleAudit : public testing::TestWithParam<audit::UnaryF64Function> {};

TEST_P(SampledDoubleAudit, WithinOneUlpSpecialsExactSameBitsOnEveryPath) {
  std::vector<double> x = audit::sample_doubles(5, 200000);
  // 709 and 710, -745 and -746 bracket where double exp overflows and underflows; 1e-310 is
  // subnormal.
  for (double s : {0.0, -0.0, 1.0, -1.0, 709.0, 710.0, -745.0, -746.0, 1e-310, 1e300, -1e300,
                   std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()}) {
    x.push_back(s);
  }
  const audit::Findings found = audit::check_unary_f64(GetParam(), available_paths(), x.data(), x.size());
  std::string examples;
  for (const auto& e : found.examples) examples += e + "\n";
  EXPECT_TRUE(found.clean()) << "paths " << path_list() << "\n" << examples;
}

INSTANTIATE_TEST_SUITE_P(Functions, SampledDoubleAudit, testing::ValuesIn(audit::unary_f64_functions()));

// ---- values fixed to the bit, on every path -------------------------------

struct Special {
  const char* name;
  // A pointer to the Table member to call, so one case runs on every table.
  UnaryF32 Table::*f;
  float x;
  float want;  // compared bit for bit; a NaN want matches any NaN unless exact_nan
  // When true, a NaN result must carry exactly the bits of want, not merely be a NaN.
  bool exact_nan = false;
};

void PrintTo(const Special& c, std::ostream* os) { *os << c.name << "(" << c.x << ")"; }

class SpecialValues : public testing::TestWithParam<Special> {};

TEST_P(SpecialValues, OnEveryPathAndAtEveryPositionOfARun) {
  const Special& c = GetParam();
  for (const auto& [path, table] : every_table()) {
    // The value alone, and at the end of a run that fills whole vectors first.
    std::vector<float> x(35, 0.25f), out(35);
    x.back() = c.x;
    // Index 5 and the last index get c.x; the other 33 entries hold 0.25f.
    x[5] = c.x;
    (table->*c.f)(x.data(), out.data(), x.size());
    // Both copies of c.x must produce the same expected result.
    for (float got : {out[5], out.back()}) {
      if (std::isnan(c.want) && !c.exact_nan) {
        EXPECT_TRUE(std::isnan(got)) << path_name(path) << " " << c.name << "(" << c.x << ") = " << got;
      } else {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(c.want))
            << path_name(path) << " " << c.name << "(" << c.x << ") = " << got << ", want " << c.want;
      }
    }
  }
}

// The log and acosh domain-error cases set exact_nan, so every path must return kNan's exact bits
// there.
INSTANTIATE_TEST_SUITE_P(
    Values, SpecialValues,
    testing::Values(
        // expm1 and log1p keep the digits of small values.
        Special{"expm1", &Table::expm1_f32, 1e-10f, 1e-10f}, Special{"expm1", &Table::expm1_f32, -0.0f, -0.0f},
        Special{"expm1", &Table::expm1_f32, -kInf, -1.0f}, Special{"expm1", &Table::expm1_f32, kInf, kInf},
        Special{"expm1", &Table::expm1_f32, 89.0f, kInf}, Special{"expm1", &Table::expm1_f32, -100.0f, -1.0f},
        Special{"log1p", &Table::log1p_f32, 1e-10f, 1e-10f}, Special{"log1p", &Table::log1p_f32, -0.0f, -0.0f},
        Special{"log1p", &Table::log1p_f32, 0x1p-24f, 0x1p-24f}, Special{"log1p", &Table::log1p_f32, -1.0f, -kInf},
        Special{"log1p", &Table::log1p_f32, -2.0f, kNan}, Special{"log1p", &Table::log1p_f32, kInf, kInf},
        // Finite up to the largest float (the library alone overflows above 1e38).
        Special{"log1p", &Table::log1p_f32, kMax, 88.72283935546875f},
        // The hyperbolic functions overflow where the exact value does.
        Special{"sinh", &Table::sinh_f32, 89.0f, 2.2448064e38f}, Special{"sinh", &Table::sinh_f32, -89.4f, -3.3488627e38f},
        Special{"sinh", &Table::sinh_f32, 89.5f, kInf}, Special{"sinh", &Table::sinh_f32, -0.0f, -0.0f},
        Special{"sinh", &Table::sinh_f32, -kInf, -kInf}, Special{"cosh", &Table::cosh_f32, -89.0f, 2.2448064e38f},
        Special{"cosh", &Table::cosh_f32, 89.5f, kInf}, Special{"cosh", &Table::cosh_f32, -kInf, kInf},
        Special{"tanh", &Table::tanh_f32, -0.0f, -0.0f}, Special{"tanh", &Table::tanh_f32, -kInf, -1.0f},
        // arcsinh: signed zeros and infinities; finite for every finite x.
        Special{"asinh", &Table::asinh_f32, -0.0f, -0.0f},
        Special{"asinh", &Table::asinh_f32, -0x1p-149f, -0x1p-149f},
        Special{"log1p", &Table::log1p_f32, -0x1p-149f, -0x1p-149f}, Special{"asinh", &Table::asinh_f32, -kInf, -kInf},
        Special{"asinh", &Table::asinh_f32, 0x1p127f, 88.72283935546875f},
        Special{"asinh", &Table::asinh_f32, -kMax, -89.41598510742188f},
        Special{"asinh", &Table::asinh_f32, 1e20f, std::bit_cast<float>(0x423AFABAu)},
        // arccosh: the quiet NaN 0x7FC00000 below 1.
        Special{"acosh", &Table::acosh_f32, 0.5f, kNan, true}, Special{"acosh", &Table::acosh_f32, -kInf, kNan, true},
        Special{"acosh", &Table::acosh_f32, -0.0f, kNan, true}, Special{"acosh", &Table::acosh_f32, 1.0f, 0.0f},
        Special{"acosh", &Table::acosh_f32, kInf, kInf}, Special{"acosh", &Table::acosh_f32, kMax, 89.41598510742188f},
        Special{"acosh", &Table::acosh_f32, 1e20f, std::bit_cast<float>(0x423AFABAu)},
        Special{"atanh", &Table::atanh_f32, 1.0f, kInf}, Special{"atanh", &Table::atanh_f32, -1.0f, -kInf},
        Special{"atanh", &Table::atanh_f32, 2.0f, kNan}, Special{"atanh", &Table::atanh_f32, -0.0f, -0.0f},
        // One NaN for the logarithms of negative values on every path.
        Special{"log", &Table::log_f32, -1.0f, kNan, true}, Special{"log", &Table::log_f32, 0.0f, -kInf},
        Special{"log", &Table::log_f32, -0.0f, -kInf}, Special{"log", &Table::log_f32, 1.0f, 0.0f},
        Special{"log2", &Table::log2_f32, -kInf, kNan, true}, Special{"log2", &Table::log2_f32, 8.0f, 3.0f},
        Special{"log10", &Table::log10_f32, -1e-42f, kNan, true}, Special{"log10", &Table::log10_f32, 1000.0f, 3.0f},
        Special{"exp", &Table::exp_f32, -kInf, 0.0f}, Special{"exp", &Table::exp_f32, 89.0f, kInf},
        Special{"exp", &Table::exp_f32, -0.0f, 1.0f}, Special{"exp2", &Table::exp2_f32, 10.0f, 1024.0f},
        Special{"exp2", &Table::exp2_f32, 128.0f, kInf}, Special{"sin", &Table::sin_f32, -0.0f, -0.0f},
        Special{"sin", &Table::sin_f32, kInf, kNan}, Special{"cos", &Table::cos_f32, -0.0f, 1.0f},
        Special{"tan", &Table::tan_f32, -0.0f, -0.0f}, Special{"asin", &Table::asin_f32, 2.0f, kNan},
        Special{"acos", &Table::acos_f32, 1.0f, 0.0f}, Special{"atan", &Table::atan_f32, -kInf, -1.5707964f},
        Special{"cbrt", &Table::cbrt_f32, -27.0f, -3.0f}, Special{"cbrt", &Table::cbrt_f32, -0.0f, -0.0f}));

// Runs of every length and start give the values of their elements alone:
// whole vectors and the scalar tail agree.
TEST(VectorMathRuns, EveryLengthAndOffsetGivesTheElementsOwnValues) {
  std::vector<float> x(100);
  // Inputs from -17 in steps of 0.37, spanning several periods of sine.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i) * 0.37f - 17.0f;
  for (const auto& [path, table] : every_table()) {
    std::vector<float> alone(x.size());
    // Each element computed alone with a length of 1 is the reference the runs must match.
    for (std::size_t i = 0; i < x.size(); ++i) table->sin_f32(&x[i], &alone[i], 1);
    for (std::size_t start : {0, 1, 3, 7}) {
      // Every start in {0, 1, 3, 7} and every length that fits, including 0.
      for (std::size_t n = 0; start + n <= x.size(); ++n) {
        // One extra slot holds -7.0f to catch a write past n.
        std::vector<float> out(n + 1, -7.0f);
        table->sin_f32(x.data() + start, out.data(), n);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(out[i], alone[start + i]) << path_name(path) << " n " << n;
        ASSERT_EQ(out[n], -7.0f) << "wrote past the run";
      }
    }
  }
}

TEST(VectorMathRuns, ASharedSecondOperandEqualsARunOfIt) {
  std::vector<float> a(37), b(37, 0.75f), shared(37), run(37);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<float>(i) * 0.5f - 3.0f;
  const float e = 0.75f;
  for (const auto& [path, table] : available_paths()) {
    // The third argument 0 passes e as one exponent shared by every element, and 1 passes b as a
    // run; since b is 0.75 throughout, both results must match bit for bit.
    table->pow_f32(a.data(), &e, 0, shared.data(), a.size());
    table->pow_f32(a.data(), b.data(), 1, run.data(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(shared[i]), std::bit_cast<std::uint32_t>(run[i])) << path_name(path);
    }
  }
}

TEST(VectorMathPaths, TheProcessTakesTheWidestPathThisProcessorHas) {
  const Path p = process_path();
  // table() must be the table of the path process_path reports.
  EXPECT_EQ(&table(), table_for(p));
  // table_for gives null for a path this processor lacks, so the first non-null of avx512 and avx2
  // must be the chosen path, and scalar otherwise.
  if (table_for(Path::avx512) != nullptr) EXPECT_EQ(p, Path::avx512);
  else if (table_for(Path::avx2) != nullptr) EXPECT_EQ(p, Path::avx2);
  else EXPECT_EQ(p, Path::scalar);
  // The scalar table must exist on every processor.
  EXPECT_NE(table_for(Path::scalar), nullptr);
}

}  // namespace
}  // namespace tarnix::vmath
