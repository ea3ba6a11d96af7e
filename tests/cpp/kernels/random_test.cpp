#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/ops/random.h"
#include "core/kernels/random/rng_generators.h"
#include "core/kernels/random/rng_samplers.h"
#include "core/kernels/random/ziggurat_tables.h"
#include "core/runtime/pool.h"

namespace tarnix {
namespace {

using ziggurat::kF;
using ziggurat::kX;

// ---- Ziggurat tables --------------------------------------------------------

struct QuotedRow {
  int i;
  double x;
  double f;
};

TEST(ZigguratTables, MatchTheEstablishedRows) {
  const QuotedRow rows[] = {
      {0, 3.91075795953709, 0.000477467764586655},   {1, 3.654152885361009, 0.001260285930498598},
      {2, 3.4492782985609645, 0.002609072746106363}, {127, 1.5421281532263476, 0.3045013919778963},
      {128, 1.5353425714388431, 0.30769741250555377}, {255, 0.2152418959132738, 0.9771017012827313},
      {256, 0.0, 1.0},
  };
  for (const QuotedRow& row : rows) {
    EXPECT_EQ(kX[row.i], row.x) << "X[" << row.i << "]";
    EXPECT_EQ(kF[row.i], row.f) << "F[" << row.i << "]";
  }
  EXPECT_EQ(ziggurat::kTailStart, kX[1]);
}

// The tables are the recurrence evaluated with the C library's exp and log at
// run time (volatile inputs keep the compiler from folding it with its own,
// exactly rounded arithmetic), except two densities one unit in the last place
// away from the computed ones.
TEST(ZigguratTables, AreTheRecurrenceEvaluatedWithTheCLibrary) {
  volatile double r_in = 3.654152885361009;
  volatile double v_in = 0.00492867323399;
  const double r = r_in, v = v_in;
  auto f = [](double x) { return std::exp(-x * x / 2); };
  std::vector<double> x(257), fx(257);
  x[0] = v / f(r);
  x[1] = r;
  for (int i = 1; i <= 254; ++i) x[i + 1] = std::sqrt(-2 * std::log(v / x[i] + f(x[i])));
  x[256] = 0.0;
  for (int i = 1; i <= 256; ++i) fx[i] = f(x[i]);

  for (int i = 0; i <= 256; ++i) EXPECT_EQ(kX[i], x[i]) << "X[" << i << "]";
  for (int i = 1; i <= 256; ++i) {
    if (i == 3 || i == 94) continue;
    EXPECT_EQ(kF[i], fx[i]) << "F[" << i << "]";
  }
  EXPECT_EQ(kF[3], 0.004037972593371872);
  EXPECT_EQ(kF[3], std::nextafter(fx[3], 1.0));
  EXPECT_EQ(kF[94], 0.2064054063986793);
  EXPECT_EQ(kF[94], std::nextafter(fx[94], 0.0));
}

TEST(ZigguratTables, EdgesDecreaseAndDensitiesIncrease) {
  for (int i = 0; i < 256; ++i) {
    EXPECT_GT(kX[i], kX[i + 1]) << i;
    EXPECT_LT(kF[i], kF[i + 1]) << i;
  }
}

// ---- generators -------------------------------------------------------------

TEST(Xoshiro256PlusPlus, ReferenceOutputsFromStateOneToFour) {
  auto g = rng::Xoshiro256PlusPlus::from_state(1, 2, 3, 4);
  const std::uint64_t expected[] = {41943041u,
                                    58720359u,
                                    3588806011781223u,
                                    3591011842654386u,
                                    9228616714210784205u,
                                    9973669472204895162u,
                                    14011001112246962877u,
                                    12406186145184390807u,
                                    15849039046786891736u,
                                    10450023813501588000u};
  for (std::uint64_t e : expected) EXPECT_EQ(g.next64(), e);
}

TEST(Xoshiro256PlusPlus, SeedingTakesSplitMixOutputsAndNeverAllZero) {
  // SplitMix64 started at 0 gives these four words.
  const std::uint64_t from_zero[] = {0xE220A8397B1DCDAF, 0x6E789E6AA1B965F4, 0x06C45D188009454F, 0xF88BB8A8724C81EC};
  auto seeded = rng::Xoshiro256PlusPlus::from_seed(0);
  auto zero_state = rng::Xoshiro256PlusPlus::from_state(0, 0, 0, 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(seeded.word(i), from_zero[i]);
    EXPECT_EQ(zero_state.word(i), from_zero[i]);
  }
  // The 32-bit output is the high half.
  auto a = rng::Xoshiro256PlusPlus::from_seed(7), b = rng::Xoshiro256PlusPlus::from_seed(7);
  EXPECT_EQ(a.next32(), static_cast<std::uint32_t>(b.next64() >> 32));
}

TEST(Pcg64, OutputsMatchAnIndependentImplementation) {
  // Expected values from another PCG64 (XSL-RR, same multiplier) given the
  // state that from_state reaches: (state + inc) * M + inc.
  const rng::u128 state = (rng::u128{0x0123456789ABCDEF} << 64) | 0xFEDCBA9876543210;
  const rng::u128 inc = (rng::u128{0xDEADBEEFCAFEF00D} << 64) | 0x0011223344556677;
  auto g = rng::Pcg64::from_state(state, inc);
  const std::uint64_t expected[] = {0xc8c4919fcc27afbe, 0x472a7a71234cfa48, 0xfa7943b745862574,
                                    0x89f8d2978a6f7a43, 0xf3bbc31d6184e397, 0xcb633c109e3803fb};
  for (std::uint64_t e : expected) EXPECT_EQ(g.next64(), e);
  // The 32-bit output is the low half.
  auto a = rng::Pcg64::from_seed(7), b = rng::Pcg64::from_seed(7);
  EXPECT_EQ(a.next32(), static_cast<std::uint32_t>(b.next64()));
  EXPECT_EQ(a.increment() & 1, 1u);
}

TEST(Pcg64, GenerateGivesTheSameOutputsAsNext64) {
  for (std::uint64_t count : {0u, 1u, 2u, 7u, 64u}) {
    auto bulk = rng::Pcg64::from_seed(count), single = rng::Pcg64::from_seed(count);
    std::vector<std::uint64_t> got;
    bulk.generate(count, [&](std::uint64_t v) { got.push_back(v); });
    for (std::uint64_t v : got) EXPECT_EQ(v, single.next64()) << count;
    EXPECT_EQ(got.size(), count);
    EXPECT_EQ(bulk.next64(), single.next64()) << "state after " << count;
  }
}

// ---- samplers ---------------------------------------------------------------

// Replays fixed outputs and counts how many were taken.
struct ScriptedGenerator {
  std::vector<std::uint64_t> outputs;
  std::size_t taken = 0;
  std::uint64_t next64() { return outputs.at(taken++); }
  std::uint32_t next32() { return static_cast<std::uint32_t>(next64()); }
};

TEST(Samplers, UniformStaysBelowOne) {
  ScriptedGenerator g{{0xFFFFFFFF, 0x000000FF, 0x100}};
  EXPECT_EQ(rng::uniform_f32(g), 1.0f - 0x1p-24f);
  EXPECT_EQ(rng::uniform_f32(g), 0.0f);
  EXPECT_EQ(rng::uniform_f32(g), 0x1p-24f);
}

TEST(Samplers, OpenIntervalExcludesBothEnds) {
  ScriptedGenerator g{{0, ~std::uint64_t{0}}};
  EXPECT_EQ(rng::open01(g), 0x1p-53);
  EXPECT_EQ(rng::open01(g), 1.0 - 0x1p-53);
}

// The top 52 bits of an output set u: 0 gives -1, 1 << 63 gives 0, 0xC << 60
// gives 0.5 and all ones just below 1; the low 8 bits pick the layer.
constexpr std::uint64_t kUMinusOne = 0;
constexpr std::uint64_t kUZero = std::uint64_t{1} << 63;
constexpr std::uint64_t kUHalf = std::uint64_t{0xC} << 60;
constexpr std::uint64_t kUNearOne = 0xFFFFFFFFFFFFF000;

struct NormalCase {
  const char* name;
  std::vector<std::uint64_t> outputs;
  std::size_t taken;  // outputs consumed
  double low, high;   // the sample lies in [low, high]
};

TEST(Samplers, NormalPathsConsumeTheirOutputs) {
  const double r = ziggurat::kTailStart;
  const std::uint64_t all_ones = ~std::uint64_t{0};
  const NormalCase cases[] = {
      // Inside the rectangle: one output.
      {"rectangle", {kUZero | 5}, 1, 0.0, 0.0},
      // Layer 255 is all wedge; h near 1 puts the bound near F[255], below the density at x.
      {"wedge accepted", {kUHalf | 255, all_ones}, 2, 0.5 * kX[255], 0.5 * kX[255]},
      // h = 0 puts the bound at F[256] = 1: rejected, and a fresh output lands inside.
      {"wedge rejected", {kUHalf | 255, 0, kUZero | 7}, 3, 0.0, 0.0},
      // Layer 0 beyond R: the tail, on the side of u's sign.
      {"tail negative", {kUMinusOne | 0, kUZero, kUZero}, 3, -1e9, -r},
      {"tail positive", {kUNearOne | 0, kUZero, kUZero}, 3, r, 1e9},
  };
  for (const NormalCase& c : cases) {
    ScriptedGenerator g{c.outputs};
    const double s = rng::standard_normal(g);
    EXPECT_EQ(g.taken, c.taken) << c.name;
    EXPECT_GE(s, c.low) << c.name;
    EXPECT_LE(s, c.high) << c.name;
  }
}

// ---- chunking ---------------------------------------------------------------

TEST(ChunkPlan, CutsByTheThreadCount) {
  struct Row {
    std::uint64_t n, threads, length, count;
  };
  const Row rows[] = {
      {1, 1, 1, 1},     {1, 8, 1, 1},   {3, 8, 1, 3},   {8, 4, 2, 4},  {9, 4, 3, 3},
      {10, 4, 3, 4},    {5, 4, 2, 3},   {8, 1, 8, 1},   {10000000, 8, 1250000, 8},
      {(std::uint64_t{1} << 61) - 1, 65535, 35184908967937, 65535},
  };
  for (const Row& r : rows) {
    const ChunkPlan plan = plan_chunks(r.n, r.threads);
    EXPECT_EQ(plan.length, r.length) << r.n << " / " << r.threads;
    EXPECT_EQ(plan.count, r.count) << r.n << " / " << r.threads;
  }
}

template <typename Generator>
void expect_chunks_follow_their_seeds(RngAlgorithm algo) {
  // Every chunk is the start of its own seed's sequence, whichever thread filled it.
  const std::uint64_t n = 1003, seed = ~std::uint64_t{0} - 1;  // chunk 2 is seeded with 0
  auto uniform = random_uniform_f32({n}, seed, algo);
  auto normal = random_normal_f32({n}, seed, algo);
  ASSERT_TRUE(uniform.ok() && normal.ok());
  const ChunkPlan plan = plan_chunks(n, pool::thread_count());
  for (std::uint64_t c = 0; c < plan.count; ++c) {
    Generator gu = Generator::from_seed(seed + c), gn = Generator::from_seed(seed + c);
    for (std::uint64_t i = c * plan.length; i < std::min((c + 1) * plan.length, n); ++i) {
      ASSERT_EQ(uniform->f32()[i], rng::uniform_f32(gu)) << c << ":" << i;
      ASSERT_EQ(normal->f32()[i], rng::normal_f32(gn)) << c << ":" << i;
    }
  }
}

TEST(RandomArrays, ChunksFollowTheirSeeds) {
  expect_chunks_follow_their_seeds<rng::Pcg64>(RngAlgorithm::PCG64);
  expect_chunks_follow_their_seeds<rng::Xoshiro256PlusPlus>(RngAlgorithm::Xoshiro256PP);
}

TEST(RandomArrays, ShapesAndRefusals) {
  auto empty = random_uniform_f32({0, 3}, 1, RngAlgorithm::PCG64);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->shape(), (Shape{0, 3}));
  EXPECT_EQ(empty->nbytes(), 0u);

  auto scalar = random_uniform_f32({}, 5, RngAlgorithm::Xoshiro256PP);
  ASSERT_TRUE(scalar.ok());
  auto g = rng::Xoshiro256PlusPlus::from_seed(5);
  EXPECT_EQ(scalar->f32()[0], rng::uniform_f32(g));

  auto huge = random_normal_f32({std::uint64_t{1} << 62}, 0, RngAlgorithm::PCG64);
  ASSERT_FALSE(huge.ok());
  EXPECT_EQ(huge.error().kind, ErrorKind::ValueError);
  EXPECT_EQ(huge.error().message, "Shape [4611686018427387904] is too large");
}

}  // namespace
}  // namespace tarnix
