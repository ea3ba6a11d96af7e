/*
 * Checks that each raw buffer function, called once while profiling is on, leaves exactly one
 * profile record with its operation name, the CPU backend and a size. The shared vectors give the
 * functions real addresses, passed as integers. Each FrameCase pairs one call with the operation
 * and size it must record. SetUp clears the records and the context before it enables profiling,
 * and TearDown disables profiling before it clears, so every case starts with no records.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/profiler/profile_context.h"
#include "core/profiler/profiler_state.h"
#include "core/raw/buffer_arithmetic.h"
#include "core/raw/buffer_dot.h"
#include "core/raw/buffer_matmul.h"
#include "core/raw/buffer_sums.h"
#include "core/raw/buffer_truth.h"
#include "core/raw/strided_reductions.h"

namespace tarnix::raw {
namespace {

// These are globals so the capture-less lambdas can reach them. Each holds 16 elements, which
// matches the largest count any case passes (16, for Add).
std::vector<float> f(16, 1.0f), g(16, 2.0f), out(16, 0.0f);
std::vector<std::int32_t> ints(16, 3);
std::vector<std::uint8_t> bytes(16, 1);

template <typename T>
std::uint64_t at(std::vector<T>& v) {
  // The raw functions take buffer addresses as 64-bit integers, so the data pointer is cast
  // instead of passed.
  return reinterpret_cast<std::uint64_t>(v.data());
}

struct FrameCase {
  const char* name;
  std::function<bool()> call;  // whether the body gave the outcome it should
  const char* operation;
  // Not always an element count of one buffer. Matmul2d expects 12, which is 2 * 3 * 2, the
  // product of its three dimensions.
  std::uint64_t size;
};

// Shown in the test's name.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class RawFrame : public testing::TestWithParam<FrameCase> {
 protected:
  void SetUp() override {
    // Records and context are reset before enabling, so nothing left by an earlier case is counted
    // or carried into the new record.
    profiler::clear_profile();
    profiler::set_profile_context(std::nullopt);
    profiler::enable_profiling();
  }
  void TearDown() override {
    profiler::disable_profiling();
    profiler::clear_profile();
  }
};

TEST_P(RawFrame, OneCallLeavesOneRecordWithItsOperationAndSize) {
  // The outcome is checked, but the record must appear either way. MaxStridedZeroEntryFails
  // expects a failing call that still records.
  EXPECT_TRUE(GetParam().call());
  // read_records hands the callback a range, and the records are copied into a vector the test
  // owns.
  const auto records = profiler::read_records(
      [](auto r) { return std::vector<profiler::ProfileRecord>(r.begin(), r.end()); });
  // A function that recorded twice, or not at all, fails here before its fields are compared.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].operation, GetParam().operation);
  EXPECT_EQ(records[0].backend, "CPU");
  EXPECT_EQ(records[0].size, GetParam().size);
}

// Each case uses a different count, so a size taken from the wrong argument shows. Matmul2dEmpty
// gives 0 * 3 * 2 = 0, the strided cases give the shape product 2 * 3 = 6, and the shape {2, -3}
// gives -6, which is stored as 2^64 - 6.
INSTANTIATE_TEST_SUITE_P(
    Functions, RawFrame,
    testing::Values(
        FrameCase{"Add", [] { return array_add_f32(at(f), at(g), at(out), 16).ok(); }, "add", 16},
        FrameCase{"Sub", [] { return array_sub_f32(at(f), at(g), at(out), 5).ok(); }, "sub", 5},
        FrameCase{"Mul", [] { return array_mul_f32(at(f), at(g), at(out), 5).ok(); }, "mul", 5},
        FrameCase{"Div", [] { return array_div_f32(at(f), at(g), at(out), 5).ok(); }, "div", 5},
        FrameCase{"SumF32", [] { return array_sum_f32(at(f), 10).ok(); }, "sum", 10},
        FrameCase{"MeanF32", [] { return array_mean_f32(at(f), 10).ok(); }, "mean", 10},
        FrameCase{"SumI32", [] { return array_sum_i32(at(ints), 7).ok(); }, "sum", 7},
        FrameCase{"Any", [] { return array_any(at(bytes), 3).ok(); }, "any", 3},
        FrameCase{"All", [] { return array_all(at(bytes), 3).ok(); }, "all", 3},
        FrameCase{"Dot", [] { return dot_product_f32(at(f), at(g), 4).ok(); }, "dot_product", 4},
        FrameCase{"Matmul2d", [] { return array_matmul_2d_f32(at(f), at(g), at(out), 2, 3, 2).ok(); }, "matmul_2d",
                  12},
        FrameCase{"Matmul2dEmpty", [] { return array_matmul_2d_f32(at(f), at(g), at(out), 0, 3, 2).ok(); },
                  "matmul_2d", 0},
        FrameCase{"SumStrided", [] { return array_sum_f32_strided(at(f), {2, 3}, {12, 4}).ok(); }, "sum_strided",
                  6},
        FrameCase{"MeanStrided", [] { return array_mean_f32_strided(at(f), {2, 3}, {12, 4}).ok(); },
                  "mean_strided", 6},
        FrameCase{"MaxStrided", [] { return array_max_f32_strided(at(f), {2, 3}, {12, 4}).ok(); }, "max_strided",
                  6},
        FrameCase{"MinStrided", [] { return array_min_f32_strided(at(f), {2, 3}, {12, 4}).ok(); }, "min_strided",
                  6},
        // A shape without elements still opens the scope; its product is read as unsigned.
        FrameCase{"SumStridedNegativeEntry", [] { return array_sum_f32_strided(at(f), {2, -3}, {}).ok(); },
                  "sum_strided", std::uint64_t(0) - 6},
        FrameCase{"MaxStridedZeroEntryFails", [] { return !array_max_f32_strided(at(f), {0}, {4}).ok(); },
                  "max_strided", 0}));

}  // namespace
}  // namespace tarnix::raw
