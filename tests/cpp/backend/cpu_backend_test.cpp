/*
 * Tests the CPU backend through the shared object that cpu_backend() returns: argument checks on
 * the reductions and element-wise ops, the description it reports, how reductions treat NaN,
 * element-wise results over overlapping byte layouts, and matmul. sum_f32 must match an emulation
 * bit for bit. The cases show a plain left-to-right sum below a million values and a chunked,
 * Kahan-compensated sum from a million on. Several tests also check that the scratch arena is not
 * left taken once a call returns.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/backend/cpu_arithmetic.h"
#include "core/backend/cpu_backend.h"
#include "core/backend/cpu_sum.h"
#include "core/platform/hardware.h"
#include "core/platform/system.h"
#include "core/runtime/arena.h"

namespace tarnix {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::string error_text(const Error& e) { return display_text(e); }

// A null pointer is reported before an empty length, so (nullptr, 0) gives "Null pointer" and not
// "Empty array". For the binary ops a zero count with valid pointers succeeds, but a null output
// still fails at count zero.
TEST(CpuBackendErrors, NullBeforeEmptyAndNothingWritten) {
  CpuBackend& cpu = cpu_backend();
  const float one = 1.0f;
  using Reduce = Result<float> (CpuBackend::*)(const float*, std::uint64_t);
  for (Reduce op : {&CpuBackend::sum_f32, &CpuBackend::mean_f32, &CpuBackend::max_f32, &CpuBackend::min_f32}) {
    EXPECT_EQ(error_text((cpu.*op)(nullptr, 0).error()), "Invalid input: Null pointer");
    EXPECT_EQ(error_text((cpu.*op)(nullptr, 5).error()), "Invalid input: Null pointer");
    EXPECT_EQ(error_text((cpu.*op)(&one, 0).error()), "Invalid input: Empty array");
    EXPECT_EQ((cpu.*op)(&one, 0).error().kind, ErrorKind::InvalidInput);
  }
  // The error paths above must not leave the scratch arena held.
  EXPECT_FALSE(scratch_arena_view().taken) << "an error never leaves the arena taken";

  using Binary = Result<void> (CpuBackend::*)(const float*, const float*, float*, std::uint64_t);
  float out = 7.0f;
  for (Binary op : {&CpuBackend::add_f32, &CpuBackend::sub_f32, &CpuBackend::mul_f32, &CpuBackend::div_f32}) {
    EXPECT_EQ(error_text((cpu.*op)(nullptr, &one, &out, 1).error()), "Invalid input: Null pointer");
    EXPECT_EQ(error_text((cpu.*op)(&one, nullptr, &out, 1).error()), "Invalid input: Null pointer");
    EXPECT_EQ(error_text((cpu.*op)(&one, &one, nullptr, 0).error()), "Invalid input: Null pointer");
    // Zero elements succeed and write nothing, which the check on out below relies on.
    EXPECT_TRUE((cpu.*op)(&one, &one, &out, 0).ok());
  }
  // out was set to 7 before the loop, so any write by the calls above, failing or empty, would
  // change it.
  EXPECT_EQ(out, 7.0f);
  EXPECT_TRUE(cpu.reserved_op_a().ok());
  EXPECT_TRUE(cpu.reserved_op_b().ok());
}

TEST(CpuBackendDescription, NameCapabilitiesAndKind) {
  CpuBackend& cpu = cpu_backend();
  const HardwareCapabilities& hw = hardware_capabilities();
  // AVX-512 is named in preference to AVX2, and Scalar is used when neither is present.
  const std::string simd = hw.has_avx512 ? "AVX-512" : hw.has_avx2 ? "AVX2" : "Scalar";
  EXPECT_EQ(cpu.name(), "CPU (" + simd + ")");
  EXPECT_EQ(cpu.kind(), BackendKind::Tarnix);
  EXPECT_TRUE(cpu.is_available());
  const BackendCapabilities caps = cpu.capabilities();
  EXPECT_EQ(caps.supported_dtypes, (std::vector<std::uint8_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(caps.features.at("simd"), simd);
  EXPECT_EQ(caps.features.at("cores"), std::to_string(hw.logical_cores));
  EXPECT_EQ(caps.features.at("fma"), hw.has_fma ? "true" : "false");
  EXPECT_EQ(caps.features.size(), 3u);
  // All 256 codes are checked, so only codes 0 to 4 may report support, matching supported_dtypes.
  for (int code = 0; code < 256; ++code) EXPECT_EQ(cpu.supports_dtype(static_cast<std::uint8_t>(code)), code <= 4);
  EXPECT_EQ(std::any_cast<CpuBackend*>(cpu.as_any()), &cpu);
}

TEST(CpuBackendReduce, MeanMaxMin) {
  CpuBackend& cpu = cpu_backend();
  const float values[] = {1, 2, 3, 4};
  // (1 + 2 + 3 + 4) / 4 = 10 / 4 = 2.5.
  EXPECT_EQ(*cpu.mean_f32(values, 4), 2.5f);
  const float mixed[] = {kNaN, 1, kNaN, 3};
  // NaN entries are skipped, so {NaN, 1, NaN, 3} gives 3 as the max and 1 as the min.
  EXPECT_EQ(*cpu.max_f32(mixed, 4), 3.0f);
  EXPECT_EQ(*cpu.min_f32(mixed, 4), 1.0f);
  const float nans[] = {kNaN, kNaN};
  // With only NaN the result is the empty identity, -inf for max and +inf for min, and not NaN or
  // an error.
  EXPECT_EQ(*cpu.max_f32(nans, 2), -kInf);
  EXPECT_EQ(*cpu.min_f32(nans, 2), kInf);
}

// The expected large sum, emulated: chunks of ceil(n / P) values, each Kahan-
// summed when it fits the arena (plainly otherwise; plainly too when Kahan
// gives NaN and the plain sum does not), added in chunk order from -0.0.
float emulated_chunked_sum(const std::vector<float>& v) {
  const std::uint64_t p = platform::logical_processor_count();
  // Chunk length is ceil(n / p). For n = 1,000,003 and p = 8 it is (1,000,003 + 7) / 8 = 125,001,
  // so seven full chunks and a last one of 124,996.
  const std::uint64_t length = (v.size() + p - 1) / p;
  // -0.0 is the additive identity, so the first chunk's sum, including a -0.0, passes through
  // unchanged.
  float total = -0.0f;
  for (std::uint64_t begin = 0; begin < v.size(); begin += length) {
    const std::uint64_t end = std::min<std::uint64_t>(v.size(), begin + length);
    float plain = 0.0f;
    for (std::uint64_t i = begin; i < end; ++i) plain = plain + v[i];
    float s = 0.0f, c = 0.0f;
    for (std::uint64_t i = begin; i < end; ++i) {
      // c carries the low-order bits lost in the last addition, and subtracting it feeds them back
      // into the next value.
      const float y = v[i] - c;
      const float t = s + y;
      c = (t - s) - y;
      s = t;
    }
    // Compares the chunk's size in bytes, 4 per float, with the arena size.
    const bool fits = 4 * (end - begin) <= kDefaultArenaSize;
    // An infinity makes Kahan give NaN: with s finite and y = inf, c = (inf - s) - inf = NaN, and
    // then every later value turns NaN. The plain sum stays inf, so it is used. A real NaN makes
    // both NaN, and Kahan is kept.
    total = total + ((fits && !(std::isnan(s) && !std::isnan(plain))) ? s : plain);
  }
  return total;
}

// The expected result for inputs below the chunking threshold: uncompensated, strictly in order.
float plain_sum(const std::vector<float>& v) {
  float s = 0.0f;
  for (float x : v) s = s + x;
  return s;
}

// A fixed seed makes each case the same on every run.
std::vector<float> random_values(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
  std::vector<float> v(n);
  for (float& x : v) x = dist(gen);
  return v;
}

// Compares representations, so -0.0 and +0.0 differ and a NaN equals itself, which float == would
// not give.
std::uint32_t bits(float x) {
  std::uint32_t b;
  std::memcpy(&b, &x, 4);
  return b;
}

struct SumCase {
  std::string name;
  std::vector<float> values;
  // Picks which emulation gives the expected value.
  bool chunked;
};

// Shown in the test's name.
void PrintTo(const SumCase& c, std::ostream* os) { *os << c.name; }

class CpuSum : public testing::TestWithParam<SumCase> {};

TEST_P(CpuSum, MatchesEmulationBitForBit) {
  const SumCase& c = GetParam();
  const float expected = c.chunked ? emulated_chunked_sum(c.values) : plain_sum(c.values);
  for (int run = 0; run < 3; ++run) {  // the same bits whatever the scheduling
    const float got = *cpu_backend().sum_f32(c.values.data(), c.values.size());
    EXPECT_EQ(bits(got), bits(expected)) << got << " vs " << expected;
  }
  // Summing must leave the scratch arena released even when chunks used it.
  EXPECT_FALSE(scratch_arena_view().taken);
}

// Adding 1 to 2^24 in float rounds back to 2^24, while Kahan recovers the ones, so the plain and
// chunked results differ and show which path ran.
std::vector<float> big_then_ones(std::size_t n) {
  std::vector<float> v(n, 1.0f);
  v[0] = 16777216.0f;  // 2^24: a plain sum never moves past it
  return v;
}

// Takes the vector by value and returns the changed copy, so cases can be built inline.
std::vector<float> with(std::vector<float> v, std::size_t at, float x) {
  v[at] = x;
  return v;
}

// 999,999 against 1,000,000 pins where chunking starts. The infinity case exercises the NaN
// fallback in one chunk, and the NaN at index 3 must survive to the total.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CpuSum,
    testing::Values(SumCase{"BelowAMillionIsPlain", big_then_ones(999'999), false},
                    SumCase{"AMillionIsChunked", big_then_ones(1'000'000), true},
                    SumCase{"RandomChunked", random_values(1'000'003, 7), true},
                    SumCase{"RandomSerial", random_values(999'999, 8), false},
                    SumCase{"ChunksTooLongForArenaArePlain", random_values(4'194'305, 9), true},
                    SumCase{"InfinityDoesNotPoisonItsChunk", with(big_then_ones(1'000'000), 500'000, kInf), true},
                    SumCase{"NaNStaysNaN", with(big_then_ones(1'000'000), 3, kNaN), true}));

TEST(CpuSumChunks, InfinityAmongFiniteValuesGivesInfinity) {
  std::vector<float> v(1'000'000, 0.5f);
  v[10] = kInf;
  // A single infinity among 0.5s must give inf, not the NaN that a bare Kahan sum would give.
  EXPECT_EQ(*cpu_backend().sum_f32(v.data(), v.size()), kInf);
  v[20] = -kInf;
  // Adding -inf as well gives inf + (-inf), which is NaN whatever the chunking.
  EXPECT_TRUE(std::isnan(*cpu_backend().sum_f32(v.data(), v.size())));
}

TEST(CpuSumChunks, UnalignedAddress) {
  std::vector<unsigned char> bytes(4 * 1'000'000 + 1);
  const std::vector<float> v = random_values(1'000'000, 11);
  // Copying to offset 1 gives a float pointer that is not 4-byte aligned, and the sum must still
  // read it correctly.
  std::memcpy(bytes.data() + 1, v.data(), 4 * v.size());
  const float* p = reinterpret_cast<const float*>(bytes.data() + 1);
  EXPECT_EQ(bits(*cpu_backend().sum_f32(p, v.size())), bits(emulated_chunked_sum(v)));
  // 1000 values is below the chunking threshold, so the plain sum is expected.
  EXPECT_EQ(bits(*cpu_backend().sum_f32(p, 1000)), bits(plain_sum({v.begin(), v.begin() + 1000})));
}

// The sequential meaning of out[i] = a[i] op b[i] over one byte buffer.
struct ArithmeticCase {
  std::string name;
  ArithmeticOp op;
  std::size_t a_at, b_at, out_at;  // byte offsets into one shared buffer
  // Element count; each element spans 4 bytes from each offset.
  std::size_t n;
};

// Shown in the test's name.
void PrintTo(const ArithmeticCase& c, std::ostream* os) { *os << c.name; }

class Arithmetic : public testing::TestWithParam<ArithmeticCase> {};

constexpr std::size_t kN = 1000;
constexpr std::size_t kB = 4 * kN + 64;  // start of a second, disjoint region

// Scalar reference for one element. The final return is reached only for a value outside the four
// enumerators.
float apply(ArithmeticOp op, float x, float y) {
  switch (op) {
    case ArithmeticOp::Add: return x + y;
    case ArithmeticOp::Sub: return x - y;
    case ArithmeticOp::Mul: return x * y;
    case ArithmeticOp::Div: return x / y;
  }
  return 0;
}

TEST_P(Arithmetic, AsIfEachElementWereReadAndWrittenInTurn) {
  const ArithmeticCase& c = GetParam();
  // 16 * kN bytes holds the largest layout, for example out at 8 * kN plus 4 * 250 bytes in
  // AddLong.
  std::vector<unsigned char> buffer(16 * kN);
  std::mt19937 gen(5);
  // Seed 5 fills the buffer the same way every run; about one byte in seven is zero.
  for (auto& byte : buffer) byte = static_cast<unsigned char>(gen() % 7 == 0 ? 0 : 0x3F + gen() % 3);
  std::vector<unsigned char> expected = buffer;
  // Reads and writes go through expected in element order, so where out overlaps a or b, later
  // elements read values already written. The backend must reproduce that exactly.
  for (std::size_t i = 0; i < c.n; ++i) {
    float x, y;
    std::memcpy(&x, expected.data() + c.a_at + 4 * i, 4);
    std::memcpy(&y, expected.data() + c.b_at + 4 * i, 4);
    const float r = apply(c.op, x, y);
    std::memcpy(expected.data() + c.out_at + 4 * i, &r, 4);
  }
  // Offsets need not be multiples of 4, so these pointers may be misaligned.
  auto at = [&](std::size_t offset) { return reinterpret_cast<float*>(buffer.data() + offset); };
  Result<void> done = [&] {
    CpuBackend& cpu = cpu_backend();
    switch (c.op) {
      case ArithmeticOp::Add: return cpu.add_f32(at(c.a_at), at(c.b_at), at(c.out_at), c.n);
      case ArithmeticOp::Sub: return cpu.sub_f32(at(c.a_at), at(c.b_at), at(c.out_at), c.n);
      case ArithmeticOp::Mul: return cpu.mul_f32(at(c.a_at), at(c.b_at), at(c.out_at), c.n);
      case ArithmeticOp::Div: return cpu.div_f32(at(c.a_at), at(c.b_at), at(c.out_at), c.n);
    }
    return Result<void>();
  }();
  ASSERT_TRUE(done.ok());
  // The whole buffer is compared, so any write outside the output range also fails.
  EXPECT_TRUE(buffer == expected);
}

// For example, AddOutOneAheadOfA writes out[i] over a[i + 1] before it is read. SubUnalignedAll
// uses offsets 1, 2003 and 4002, none of them a multiple of 4.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Arithmetic,
    testing::Values(ArithmeticCase{"AddDisjoint", ArithmeticOp::Add, 0, kB, 128, 25},
                    ArithmeticCase{"AddLong", ArithmeticOp::Add, 0, 4 * kN, 8 * kN, kN / 4},
                    ArithmeticCase{"SubInPlaceOnA", ArithmeticOp::Sub, 0, 4 * kN / 2, 0, kN / 2},
                    ArithmeticCase{"MulInPlaceOnB", ArithmeticOp::Mul, 0, 4 * kN / 2, 4 * kN / 2, kN / 2},
                    ArithmeticCase{"AddOutOneAheadOfA", ArithmeticOp::Add, 0, 4 * kN / 2, 4, kN / 3},
                    ArithmeticCase{"AddOutFiveAheadOfB", ArithmeticOp::Add, 4 * kN / 2, 0, 20, kN / 3},
                    ArithmeticCase{"DivOutBehindA", ArithmeticOp::Div, 40, 4 * kN / 2, 4, kN / 3},
                    ArithmeticCase{"SubUnalignedAll", ArithmeticOp::Sub, 1, 4 * kN / 2 + 3, 4 * kN + 2, kN / 3},
                    ArithmeticCase{"MulUnalignedOverlapAhead", ArithmeticOp::Mul, 1, 4 * kN / 2 + 3, 3, kN / 3},
                    ArithmeticCase{"DivSameInputs", ArithmeticOp::Div, 8, 8, 4 * kN, kN / 2}));

TEST(CpuArithmetic, DivisionByZeroIsIeee) {
  const float a[] = {1.0f, -1.0f, 0.0f};
  const float b[] = {0.0f, 0.0f, 0.0f};
  float out[3];
  // Division by zero is not an error. 1/0 = inf, -1/0 = -inf and 0/0 = NaN.
  ASSERT_TRUE(cpu_backend().div_f32(a, b, out, 3).ok());
  EXPECT_EQ(out[0], kInf);
  EXPECT_EQ(out[1], -kInf);
  EXPECT_TRUE(std::isnan(out[2]));
}

TEST(CpuMatmul, ProductThroughTheDispatch) {
  const float a[] = {1, 2, 3, 4, 5, 6};                          // 2 x 3
  const float b[] = {1, 0, 2, 1, 0, 1, 1, 2, 3, 0, 1, 1};        // 3 x 4
  float c[8];
  // c starts as NaN, so any element left unwritten fails the comparison.
  std::fill(std::begin(c), std::end(c), kNaN);
  ASSERT_TRUE(cpu_backend().matmul_f32(a, b, c, 2, 3, 4).ok());
  // Row-major: c[0][0] = 1*1 + 2*0 + 3*3 = 10 and c[0][1] = 1*0 + 2*1 + 3*0 = 2.
  const float expected[] = {10, 2, 7, 8, 22, 5, 19, 20};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c[i], expected[i]) << i;
  // A null b is refused before any computation.
  EXPECT_EQ(display_text(cpu_backend().matmul_f32(a, nullptr, c, 2, 3, 4).error()), "Invalid input: Null pointer");
}

}  // namespace
}  // namespace tarnix
