/*
 * Tests how a matrix product picks a backend and what it records. plan_for_policy maps each
 * backend policy to a library, a recorded kind and a parallel flag, and asks the chooser callback
 * only for policies that follow the library choice. matmul_dispatch is then exercised in four
 * ways: refusals (null pointers, dimensions past the 32-bit BLAS limit) that must leave the
 * process-wide last-dispatch record untouched, the small-kernel cut-off, exact integer products,
 * and the text of explain_last_dispatch. Because the backend policy belongs to the process,
 * fixtures hold a PolicyRestored, and checks that need untouched state run in a fresh process.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "core/backend/backend_policy.h"
#include "core/linalg/matmul_dispatch.h"
#include "core/runtime/cpu_features.h"
#include "cpp/fresh_process.h"
#include "matmul_test_data.h"

namespace tarnix {
namespace {

// The own small kernel needs both AVX2 and FMA; tests on its path skip or relax without them.
bool has_small_kernel() { return cpu_features().avx2 && cpu_features().fma; }

// This is the name the explanation uses for the own kernels, picking the AVX-512 build when the
// processor has it.
std::string own_kernels_name() { return cpu_features().avx512f ? "Tarnix AVX-512" : "Tarnix AVX2"; }

struct PlanCase {
  const char* name;
  BackendPolicy policy;
  BlasBackend chosen;
  BlasBackend library;
  BackendKind recorded;
  bool parallel;
  bool asks_choice;
  friend void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }
};

using BP = BackendPolicy;
using BB = BlasBackend;
using BK = BackendKind;
// Openblas, Blas, Mkl, Aocl and RustParallel fix the library whatever the chooser returns, so
// their chosen column differs from library. Default, Cuda, Metal and Accelerate take the chooser's
// answer. In this table only the RustParallel library gives a parallel plan.
const PlanCase kPlans[] = {
    {"OpenblasPolicy", BP::Openblas, BB::MKL, BB::OpenBLAS, BK::OpenBlas, false, false},
    {"BlasPolicyRecordsOpenBLAS", BP::Blas, BB::MKL, BB::OpenBLAS, BK::OpenBlas, false, false},
    {"MklPolicy", BP::Mkl, BB::OpenBLAS, BB::MKL, BK::Mkl, false, false},
    {"AoclPolicy", BP::Aocl, BB::OpenBLAS, BB::AOCL, BK::Aocl, false, false},
    {"RustParallelPolicy", BP::RustParallel, BB::OpenBLAS, BB::RustParallel, BK::RustParallel, true, false},
    {"DefaultFollowsChoice", BP::Default, BB::AOCL, BB::AOCL, BK::Aocl, false, true},
    {"DefaultChoosingRustParallel", BP::Default, BB::RustParallel, BB::RustParallel, BK::RustParallel, true, true},
    {"CudaFollowsChoice", BP::Cuda, BB::OpenBLAS, BB::OpenBLAS, BK::OpenBlas, false, true},
    {"MetalFollowsChoice", BP::Metal, BB::MKL, BB::MKL, BK::Mkl, false, true},
    {"AccelerateFollowsChoice", BP::Accelerate, BB::Accelerate, BB::Accelerate, BK::Accelerate, false, true},
};

class Plan : public ::testing::TestWithParam<PlanCase> {};
TEST_P(Plan, ForPolicy) {
  const auto& c = GetParam();
  bool asked = false;
  // The lambda notes whether plan_for_policy consulted it, which is checked against asks_choice.
  const MatmulPlan plan = plan_for_policy(c.policy, [&] {
    asked = true;
    return c.chosen;
  });
  EXPECT_EQ(plan.library, c.library);
  EXPECT_EQ(plan.recorded, c.recorded);
  EXPECT_EQ(plan.parallel, c.parallel);
  EXPECT_EQ(asked, c.asks_choice);
}
INSTANTIATE_TEST_SUITE_P(Policies, Plan, ::testing::ValuesIn(kPlans));

// The policy belongs to the whole process: each test leaves it as it found it.
class PolicyRestored {
 public:
  // Saves the policy at construction and writes it back through the uint8 setter on destruction,
  // so a test may change it freely.
  PolicyRestored() : saved_(backend_policy()) {}
  ~PolicyRestored() { set_backend_policy(static_cast<std::uint8_t>(saved_)); }
  PolicyRestored(const PolicyRestored&) = delete;
  PolicyRestored& operator=(const PolicyRestored&) = delete;

 private:
  BackendPolicy saved_;
};

class MatmulDispatch : public ::testing::Test {
  PolicyRestored policy_;
};

// After a product, `refuse` (calls that are refused) leaves its record as it was.
void expect_record_kept_by(const std::function<void()>& refuse) {
  // A 2x2x2 product first puts a known entry (m = 2) into the record. Equality of every field
  // afterwards, the timestamp included, then shows the refused calls recorded nothing.
  const auto a = testing::small_integers(4, 1);
  std::vector<float> c(4);
  ASSERT_TRUE(matmul_dispatch(a.data(), a.data(), c.data(), 2, 2, 2).ok());
  const LastDispatch before = last_dispatch();
  refuse();
  const LastDispatch after = last_dispatch();
  EXPECT_TRUE(after.backend == before.backend && after.policy == before.policy && after.m == before.m &&
              after.n == before.n && after.k == before.k && after.at == before.at);
}

TEST_F(MatmulDispatch, NullAddressIsRefusedAndNotRecorded) {
  // Each of the three operands is null in turn while the others point at a real float.
  const auto refuses_every_null = [] {
    float x = 1.0f;
    for (auto [a, b, c] : {std::tuple<const float*, const float*, float*>{nullptr, &x, &x}, {&x, nullptr, &x},
                           {&x, &x, nullptr}}) {
      auto done = matmul_dispatch(a, b, c, 1, 1, 1);
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(display_text(done.error()), "Invalid input: Null pointer");
    }
  };
  // Before any product the explanation names the own kernels.
  expect_in_fresh_process([&] {
    // No product has run in the fresh process, so after the refusals the explanation must still be
    // the default naming the own kernels; a recorded refusal would change it.
    refuses_every_null();
    EXPECT_EQ(explain_last_dispatch(), own_kernels_name() + " backend");
  });
  expect_record_kept_by(refuses_every_null);
}

// Never dereferenced: the refusal comes first.
const float* fake_input() { return reinterpret_cast<const float*>(std::uintptr_t{64}); }
// Address 64 is only a non-null placeholder; the calls using it rely on the dimension check
// refusing before any access.
float* fake_output() { return reinterpret_cast<float*>(std::uintptr_t{64}); }

void refuses_dimensions_beyond_blas_int() {
  // 2^31 is one past the largest 32-bit signed int, the smallest size that must be refused, and it
  // is tried in each of m, k and n.
  const std::uint64_t big = std::uint64_t{1} << 31;
  for (auto [m, k, n] : {std::tuple{big, 1ull, 1ull}, {1ull, big, 1ull}, {1ull, 1ull, big}}) {
    auto done = matmul_dispatch(fake_input(), fake_input(), fake_output(), m, k, n);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(display_text(done.error()), "Invalid input: Matrix dimensions exceed the 32-bit BLAS limit");
  }
}

TEST_F(MatmulDispatch, DimensionsBeyondBlasIntAreRefusedBeforeEnvironmentAndRecord) {
  // With the Openblas policy, a call that got past the check would reach the library whose thread
  // variables are inspected below.
  set_backend_policy(static_cast<std::uint8_t>(BackendPolicy::Openblas));
  // In a process that has computed nothing: no thread variable is written and
  // nothing is recorded.
  expect_in_fresh_process([] {
    ::unsetenv("OMP_NUM_THREADS");
    ::unsetenv("OPENBLAS_NUM_THREADS");
    // The refusal must come before OMP_NUM_THREADS or OPENBLAS_NUM_THREADS is written, and m stays
    // 0 in the fresh record.
    refuses_dimensions_beyond_blas_int();
    EXPECT_EQ(std::getenv("OMP_NUM_THREADS"), nullptr);
    EXPECT_EQ(std::getenv("OPENBLAS_NUM_THREADS"), nullptr);
    EXPECT_EQ(last_dispatch().m, 0u);
  });
  expect_record_kept_by(refuses_dimensions_beyond_blas_int);
}

TEST_F(MatmulDispatch, SmallKernelUpTo64Cubed) {
  if (!has_small_kernel()) GTEST_SKIP() << "no AVX2+FMA";
  set_backend_policy(static_cast<std::uint8_t>(BackendPolicy::Blas));
  // The buffers are sized for 64x65 and 65x65 so that both the 64x64x64 call and the 64x64x65 call
  // fit.
  const auto a = testing::small_integers(64 * 65, 1);
  const auto b = testing::small_integers(65 * 65, 2);
  std::vector<float> c(64 * 65);
  // 64*64*64 = 262144 still goes to the own kernel even under the Blas policy; one more column
  // (64*64*65) moves the call to OpenBLAS.
  ASSERT_TRUE(matmul_dispatch(a.data(), b.data(), c.data(), 64, 64, 64).ok());
  EXPECT_EQ(last_dispatch().backend, BackendKind::Tarnix);
  EXPECT_EQ(last_dispatch().policy, BackendPolicy::Blas);
  ASSERT_TRUE(matmul_dispatch(a.data(), b.data(), c.data(), 64, 64, 65).ok());
  EXPECT_EQ(last_dispatch().backend, BackendKind::OpenBlas);
  // The size test saturates: a product whose m*k*n wraps to 0 is not small
  // (and is refused here for its dimensions, before anything is touched).
  const std::uint64_t wraps = std::uint64_t{1} << 32;
  // 2^32 * 2^32 * 1 = 2^64 wraps to 0 in 64 bits; a saturating size test treats it as huge instead
  // of small.
  EXPECT_FALSE(matmul_dispatch(fake_input(), fake_input(), fake_output(), wraps, wraps, 1).ok());
}

struct PathCase {
  const char* name;
  BackendPolicy policy;
  std::uint64_t m, k, n;
  const char* explained;  // the explanation up to the policy, after the size
  friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
};

// The explanation lists size as m x n x k: DefaultLibrary has m = 100, k = 200, n = 300 and prints
// 100x300x200. SmallKernel (7*9*17 = 1071, under 64^3) has no fixed text because its backend
// depends on the processor. The Accelerate policy follows the chosen library, here OpenBLAS.
const PathCase kPaths[] = {
    {"SmallKernel", BackendPolicy::Default, 7, 9, 17, nullptr},
    {"DefaultLibrary", BackendPolicy::Default, 100, 200, 300,
     "matmul \u2192 OpenBLAS (size=100x300x200, policy=Default, "},
    {"Blas", BackendPolicy::Blas, 70, 80, 90, "matmul \u2192 OpenBLAS (size=70x90x80, policy=Blas, "},
    {"Accelerate", BackendPolicy::Accelerate, 70, 80, 90, "matmul \u2192 OpenBLAS (size=70x90x80, policy=Accelerate, "},
    {"RustParallel", BackendPolicy::RustParallel, 300, 80, 90,
     "matmul \u2192 RustParallel (size=300x90x80, policy=RustParallel, "},
    {"RustParallelNarrow", BackendPolicy::RustParallel, 1, 700, 600,
     "matmul \u2192 RustParallel (size=1x600x700, policy=RustParallel, "},
};

class Path : public ::testing::TestWithParam<PathCase> {
  PolicyRestored policy_;
};

TEST_P(Path, ExactIntegerProductAndExplanation) {
  const auto& p = GetParam();
  // The expected texts name OpenBLAS, so a different chosen library skips the case.
  if (select_blas_backend() != BlasBackend::OpenBLAS) GTEST_SKIP() << "expects OpenBLAS as the chosen library";
  set_backend_policy(static_cast<std::uint8_t>(p.policy));
  const auto a = testing::small_integers(p.m * p.k, 11);
  const auto b = testing::small_integers(p.k * p.n, 12);
  // A NaN-filled output makes any element the product leaves unwritten differ from the reference.
  auto c = testing::nan_filled(p.m * p.n);
  ASSERT_TRUE(matmul_dispatch(a.data(), b.data(), c.data(), p.m, p.k, p.n).ok());
  // Small integer values keep every product and sum exact, so bit equality holds whatever order
  // the backend sums in.
  EXPECT_EQ(c, testing::reference_product(a, b, p.m, p.k, p.n));
  const std::string text = explain_last_dispatch();
  if (p.explained) {
    EXPECT_EQ(text.substr(0, std::string(p.explained).size()), p.explained) << text;
  } else if (has_small_kernel()) {
    // Without a fixed text, only the prefix up to ", policy" is checked, and only when the own
    // kernel exists.
    EXPECT_EQ(text.substr(0, text.find(", policy")),
              "matmul \u2192 " + own_kernels_name() + " (size=" + std::to_string(p.m) + "x" + std::to_string(p.n) +
                  "x" + std::to_string(p.k));
  }
  // Every explanation ends with the elapsed time in microseconds.
  EXPECT_TRUE(text.ends_with("\u00b5s ago)")) << text;
}

// k = 0 never leaves the small kernel on a processor that has it, so the
// library step is asked directly: it must clear C, not refuse the call.
TEST(CblasStep, EmptyInnerDimensionWritesZeros) {
  // These shapes lie both inside and beyond the small-kernel range, each with k = 0.
  for (auto [m, n] : {std::pair{3ull, 5ull}, {70ull, 1ull}, {1ull, 90ull}}) {
    auto c = testing::nan_filled(m * n);
    const float unused = 1.0f;
    // With k = 0 no operand element is read, so a single float serves as both inputs.
    cblas_matmul_f32(&unused, &unused, c.data(), m, 0, n);
    EXPECT_EQ(c, std::vector<float>(m * n, 0.0f)) << m << "x" << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Policies, Path, ::testing::ValuesIn(kPaths));

TEST(ExplainLastDispatch, ElapsedTimeIsSinceTheProduct) {
  const auto a = testing::small_integers(4, 1);
  std::vector<float> c(4);
  ASSERT_TRUE(matmul_dispatch(a.data(), a.data(), c.data(), 2, 2, 2).ok());
  const auto before = last_dispatch().at;
  // Busy-waits until 3 ms have passed since the product's recorded time.
  while (std::chrono::steady_clock::now() - before < std::chrono::milliseconds(3)) {
  }
  const std::string text = explain_last_dispatch();
  // The elapsed time is the last ", "-separated field. stol reads its leading digits and stops at
  // the unit, so at least 3000 must show.
  const auto comma = text.rfind(", ");
  const long micros = std::stol(text.substr(comma + 2));
  EXPECT_GE(micros, 3000) << text;
}

}  // namespace
}  // namespace tarnix
