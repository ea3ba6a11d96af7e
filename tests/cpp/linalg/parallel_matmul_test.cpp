/*
 * Tests the multithreaded Float32 product and its parts: the decision to split rows into bands,
 * the band height, the serial kernel chosen per processor, and the shared worker pool that runs
 * the pieces. Integer-valued inputs give exact results that are compared bit for bit with a
 * double-precision reference. Random values in [-1, 1) are checked against a rounding bound
 * instead. Pool tests run in a fresh process when they need to see it unstarted, and they check
 * that concurrent callers, thrown exceptions and misaligned caller memory each still give
 * complete, correct work.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "core/linalg/matmul_pool.h"
#include "core/linalg/parallel_matmul.h"
#include "core/linalg/serial_matmul.h"
#include "core/runtime/cpu_features.h"
#include "cpp/fresh_process.h"
#include "matmul_test_data.h"

namespace tarnix {
namespace {

struct SplitCase {
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::uint64_t m, k, n, threads;
  bool splits;
};

// There is no split below 32 rows, at 64^3 = 262144 work, or with one thread; 64x64x65 is just
// over the cut-off and splits. The 2^40 cube overflows 64 bits yet still splits, so the work
// estimate must not wrap to a small value.
const SplitCase kSplitCases[] = {
    {"FewerThan32Rows", 31, 1000, 1000, 8, false},
    {"Exactly64Cubed", 64, 64, 64, 8, false},
    {"OneColumnMore", 64, 64, 65, 8, true},
    {"OneThread", 4096, 4096, 4096, 1, false},
    {"OverflowingWork", 1ull << 40, 1ull << 40, 1ull << 40, 2, true},
};

class Split : public ::testing::TestWithParam<SplitCase> {};
TEST_P(Split, Decision) {
  const auto& c = GetParam();
  EXPECT_EQ(splits_into_bands(c.m, c.k, c.n, c.threads), c.splits);
}
INSTANTIATE_TEST_SUITE_P(Cases, Split, ::testing::ValuesIn(kSplitCases));

TEST(BandHeight, AtLeast32RowsAndNoMoreBandsThanThreads) {
  // For 100 rows over 8 threads, ceil(100/8) = 13 is under the 32-row minimum, so 32 is used.
  // 1000/4 = 250 exactly, while 1001 rounds up to 251 so four bands still cover every row.
  EXPECT_EQ(band_height(100, 8), 32u);  // bands of 32, 32, 32, 4
  EXPECT_EQ(band_height(1000, 4), 250u);
  EXPECT_EQ(band_height(1001, 4), 251u);
  // Across these sizes and thread counts, ceil(m / h) bands must not exceed the thread count.
  for (std::uint64_t m : {32u, 33u, 100u, 257u, 1000u, 4099u})
    for (std::uint64_t t : {2u, 3u, 7u, 8u}) {
      const std::uint64_t h = band_height(m, t);
      EXPECT_LE((m + h - 1) / h, t) << m << " rows, " << t << " threads";
    }
}

struct ProductCase {
  friend void PrintTo(const ProductCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::uint64_t m, k, n, threads;
};

// The cases cover a serial run, a thin matrix under the row minimum, a short last band (100 rows
// in bands of 32), even bands (1000 rows, 4 threads, 250 each), and a single output column or a
// single inner term.
const ProductCase kProducts[] = {
    {"Serial", 40, 50, 30, 1},
    {"ThinNotSplit", 31, 300, 300, 8},
    {"FourBandsLastShort", 100, 90, 70, 8},
    {"EvenBands", 1000, 40, 33, 4},
    {"SingleColumn", 600, 700, 1, 4},
    {"SingleInner", 300, 1, 900, 4},
};

class Product : public ::testing::TestWithParam<ProductCase> {};
TEST_P(Product, ExactOnIntegerValues) {
  const auto& p = GetParam();
  const auto a = testing::small_integers(p.m * p.k, 3);
  const auto b = testing::small_integers(p.k * p.n, 4);
  auto c = testing::nan_filled(p.m * p.n);
  // Values in [-8, 8] give products of magnitude at most 64. With k at most 700 here, each sum
  // stays within 700 * 64 = 44800, below 2^24, so single precision is exact in any order.
  ASSERT_TRUE(parallel_matmul_f32(a.data(), b.data(), c.data(), p.m, p.k, p.n, p.threads).ok());
  EXPECT_EQ(c, testing::reference_product(a, b, p.m, p.k, p.n));
}
INSTANTIATE_TEST_SUITE_P(Cases, Product, ::testing::ValuesIn(kProducts));

TEST(SerialProduct, LoopAndEigenAgreeExactlyOnIntegerValues) {
  const std::uint64_t m = 37, k = 129, n = 45;
  const auto a = testing::small_integers(m * k, 9);
  const auto b = testing::small_integers(k * n, 10);
  const auto expected = testing::reference_product(a, b, m, k, n);
  auto c = testing::nan_filled(m * n);
  loop_matmul_f32(a.data(), b.data(), c.data(), m, k, n);
  EXPECT_EQ(c, expected);
  // The loop kernel is checked on every processor; the AVX2 Eigen build is checked only where it
  // can run.
  if (cpu_features().avx2 && cpu_features().fma) {
    c = testing::nan_filled(m * n);
    ASSERT_TRUE(eigen_matmul_f32_avx2(a.data(), b.data(), c.data(), m, k, n));
    EXPECT_EQ(c, expected);
  }
}

struct KernelChoice {
  friend void PrintTo(const KernelChoice& c, std::ostream* os) { *os << c.name; }
  const char* name;
  CpuFeatures cpu;
  SerialKernel expected;
};

// FMA is needed for either Eigen build: AVX-512 without FMA falls back to the loop, and
// EigenAvx512 needs all three flags set.
const KernelChoice kKernelChoices[] = {
    {"NothingVector", {false, false, false}, SerialKernel::Loop},
    {"Avx2WithoutFma", {true, false, false}, SerialKernel::Loop},
    {"FmaWithoutAvx2", {false, true, false}, SerialKernel::Loop},
    {"Avx512WithoutFma", {true, false, true}, SerialKernel::Loop},
    {"Avx2AndFma", {true, true, false}, SerialKernel::EigenAvx2},
    {"Avx512", {true, true, true}, SerialKernel::EigenAvx512},
};

class KernelFor : public ::testing::TestWithParam<KernelChoice> {};
TEST_P(KernelFor, WidestBuildTheProcessorRuns) {
  EXPECT_EQ(serial_kernel_for(GetParam().cpu), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, KernelFor, ::testing::ValuesIn(kKernelChoices));

// Random values in [-1, 1): the two Eigen builds block and round differently,
// so they need not agree to the bit. Each must lie within the rounding-error
// bound of a k-term single-precision dot product in any summation order,
// |C - AB| <= gamma_k * (|A| |B|) with gamma_k = k u / (1 - k u), u = 2^-24,
// against the product formed in double precision (plus that reference's own
// error, at most k 2^-53 (|A| |B|)); so the two builds differ by at most twice
// that.
TEST(SerialProduct, EachEigenBuildWithinTheRoundingBound) {
  const CpuFeatures& cpu = cpu_features();
  if (!(cpu.avx2 && cpu.fma)) GTEST_SKIP() << "no AVX2+FMA";
  const std::uint64_t m = 97, k = 1031, n = 75;
  const auto a = testing::uniform_values(m * k, 11);
  const auto b = testing::uniform_values(k * n, 111);
  const double u = std::ldexp(1.0, -24);
  // With k = 1031, k u is about 6.1e-5, so each element may be off by roughly that times the sum
  // of absolute terms. The k 2^-53 part covers the double reference's own error.
  const double gamma = k * u / (1 - k * u) + k * std::ldexp(1.0, -53);
  using Build = bool (*)(const float*, const float*, float*, std::uint64_t, std::uint64_t, std::uint64_t) noexcept;
  std::vector<std::pair<const char*, Build>> builds = {{"AVX2", eigen_matmul_f32_avx2}};
  // The AVX-512 build is added only when the processor reports avx512f.
  if (cpu.avx512f) builds.push_back({"AVX-512", eigen_matmul_f32_avx512});
  for (const auto& [name, build] : builds) {
    auto c = testing::nan_filled(m * n);
    ASSERT_TRUE(build(a.data(), b.data(), c.data(), m, k, n)) << name;
    for (std::uint64_t r = 0; r < m; ++r)
      for (std::uint64_t j = 0; j < n; ++j) {
        // exact is the double-precision reference, and magnitude is the sum of |a||b| that scales
        // the bound.
        double exact = 0.0, magnitude = 0.0;
        for (std::uint64_t i = 0; i < k; ++i) {
          exact += double(a[r * k + i]) * double(b[i * n + j]);
          magnitude += std::fabs(double(a[r * k + i]) * double(b[i * n + j]));
        }
        ASSERT_LE(std::fabs(c[r * n + j] - exact), gamma * magnitude) << name << " at " << r << ", " << j;
      }
  }
}

TEST(ParallelProduct, EmptyInnerDimensionWritesZeros) {
  // Both the 1-thread and the 4-thread call must clear the whole 300x2000 output when k = 0.
  for (std::uint64_t threads : {1u, 4u}) {
    auto c = testing::nan_filled(300 * 2000);
    const float unused = 1.0f;
    ASSERT_TRUE(parallel_matmul_f32(&unused, &unused, c.data(), 300, 0, 2000, threads).ok());
    EXPECT_EQ(c, std::vector<float>(c.size(), 0.0f)) << threads << " threads";
  }
}

TEST(ParallelProduct, PoolSizeIsFixedByItsFirstUse) {
  expect_in_fresh_process([] {
    // The fresh process lets the pool be seen before anything has started it, with zero workers.
    EXPECT_EQ(matmul_pool::worker_count(), 0u);
    const auto a = testing::small_integers(31 * 200, 5);
    const auto b = testing::small_integers(200 * 200, 6);
    std::vector<float> c(31 * 200);
    ASSERT_TRUE(parallel_matmul_f32(a.data(), b.data(), c.data(), 31, 200, 200, 8).ok());
    EXPECT_EQ(matmul_pool::worker_count(), 0u) << "a product that does not split never starts the pool";

    const auto big_a = testing::small_integers(256 * 64, 7);
    const auto big_b = testing::small_integers(64 * 64, 8);
    std::vector<float> big_c(256 * 64);
    // 256x64x64 with 4 threads splits and starts the pool with 4 workers. The later 8-thread call
    // still finds 4, so the first split fixes the size, and the result stays exact.
    ASSERT_TRUE(parallel_matmul_f32(big_a.data(), big_b.data(), big_c.data(), 256, 64, 64, 4).ok());
    EXPECT_EQ(matmul_pool::worker_count(), 4u);
    ASSERT_TRUE(parallel_matmul_f32(big_a.data(), big_b.data(), big_c.data(), 256, 64, 64, 8).ok());
    EXPECT_EQ(matmul_pool::worker_count(), 4u);
    EXPECT_EQ(big_c, testing::reference_product(big_a, big_b, 256, 64, 64));
  });
}

TEST(MatmulPool, RunsEveryPieceOnceFromManyCallers) {
  std::vector<std::thread> callers;
  // Each caller thread counts into its own row, so plain ints suffice. After 50 rounds every piece
  // of every row must show 50, meaning none is lost or run twice.
  std::vector<std::vector<int>> hits(4, std::vector<int>(37, 0));
  for (int t = 0; t < 4; ++t)
    callers.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) matmul_pool::run(3, 37, [&](std::size_t i) { ++hits[t][i]; });
    });
  for (auto& c : callers) c.join();
  for (const auto& h : hits) EXPECT_EQ(h, std::vector<int>(37, 50));
}

// A piece that throws, on a worker or on the caller: the call raises it once
// every piece has finished, and the pool serves the next call.
TEST(MatmulPool, PieceExceptionReachesTheCallerAndThePoolGoesOn) {
  for (std::size_t failing : {0u, 5u, 36u}) {
    // Atomics are used because pieces of one call run on several threads. The failing piece is the
    // first, a middle one or the last; each counter being exactly 1 shows the other pieces still
    // ran once.
    std::vector<std::atomic<int>> hits(37);
    EXPECT_THROW(matmul_pool::run(3, 37,
                                  [&](std::size_t i) {
                                    ++hits[i];
                                    if (i == failing) throw std::bad_alloc();
                                  }),
                 std::bad_alloc);
    for (const auto& h : hits) EXPECT_EQ(h.load(), 1);
  }
  std::vector<int> after(37, 0);
  // A normal call after the throwing ones shows the pool still serves work.
  matmul_pool::run(3, 37, [&](std::size_t i) { ++after[i]; });
  EXPECT_EQ(after, std::vector<int>(37, 1));
}

// Caller memory at any byte offset from float alignment: the product reads and
// writes through aligned copies and gives the bits of the aligned product.
TEST(ParallelProduct, MisalignedOperandsGiveTheAlignedResult) {
  const std::uint64_t m = 130, k = 70, n = 90;
  const auto a = testing::uniform_values(m * k, 12);
  const auto b = testing::uniform_values(k * n, 112);
  for (std::uint64_t threads : {1u, 4u}) {
    auto expected = testing::nan_filled(m * n);
    // The aligned result with the same thread count is the reference for every misaligned layout.
    ASSERT_TRUE(parallel_matmul_f32(a.data(), b.data(), expected.data(), m, k, n, threads).ok());
    for (std::size_t offset : {1u, 2u, 3u}) {
      // Each operand in turn misaligned, then all three.
      for (int which : {0, 1, 2, 3}) {
        // Four spare bytes per buffer leave room for offsets up to 3. C is pre-filled with 0xff
        // bytes so that anything left unwritten shows as a mismatch.
        std::vector<unsigned char> a_bytes(a.size() * 4 + 4), b_bytes(b.size() * 4 + 4), c_bytes(m * n * 4 + 4, 0xff);
        auto* pa = a_bytes.data() + (which == 0 || which == 3 ? offset : 0);
        auto* pb = b_bytes.data() + (which == 1 || which == 3 ? offset : 0);
        auto* pc = c_bytes.data() + (which == 2 || which == 3 ? offset : 0);
        std::memcpy(pa, a.data(), a.size() * 4);
        std::memcpy(pb, b.data(), b.size() * 4);
        ASSERT_TRUE(parallel_matmul_f32(reinterpret_cast<const float*>(pa), reinterpret_cast<const float*>(pb),
                                        reinterpret_cast<float*>(pc), m, k, n, threads)
                        .ok());
        std::vector<float> c(m * n);
        // The result is copied out with memcpy because pc may not be float-aligned.
        std::memcpy(c.data(), pc, c.size() * 4);
        EXPECT_EQ(c, expected) << "offset " << offset << ", operand " << which << ", " << threads << " threads";
      }
    }
  }
}

}  // namespace
}  // namespace tarnix
