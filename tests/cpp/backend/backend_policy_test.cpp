/*
 * Tests backend policy handling: how a numeric code is stored and named, how
 * choose_compute_backend picks between a GPU factory and the CPU backend, and that
 * select_compute_backend stays on the CPU without a driver. The policy is process-wide state, so
 * tests that set it either put code 0 back or run in a fresh process.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "core/backend/backend_policy.h"
#include "core/backend/cpu_backend.h"
#include "cpp/fresh_process.h"

namespace tarnix {
namespace {

struct PolicyCase {
  int code;
  BackendPolicy stored;
};

// Shown in the test's name.
void PrintTo(const PolicyCase& c, std::ostream* os) { *os << c.code << " -> " << policy_debug_name(c.stored); }

class PolicyCodes : public testing::TestWithParam<PolicyCase> {};

// Codes 0 to 8 map to their own policy, in the order of the debug names; any other code, such as 9
// or 255, is stored as Default. Setting 0 at the end keeps the policy from reaching later tests.
TEST_P(PolicyCodes, StoredAsGivenOrDefault) {
  set_backend_policy(static_cast<std::uint8_t>(GetParam().code));
  EXPECT_EQ(backend_policy(), GetParam().stored);
  set_backend_policy(0);
}

INSTANTIATE_TEST_SUITE_P(Codes, PolicyCodes,
                         testing::Values(PolicyCase{0, BackendPolicy::Default}, PolicyCase{1, BackendPolicy::Openblas},
                                         PolicyCase{3, BackendPolicy::Cuda}, PolicyCase{8, BackendPolicy::RustParallel},
                                         PolicyCase{9, BackendPolicy::Default}, PolicyCase{255, BackendPolicy::Default}));

TEST(PolicyNames, DebugNames) {
  const char* names[] = {"Default", "Openblas", "Blas", "Cuda", "Metal", "Mkl", "Aocl", "Accelerate", "RustParallel"};
  for (int code = 0; code <= 8; ++code) {
    EXPECT_EQ(policy_debug_name(policy_from_code(static_cast<std::uint8_t>(code))), names[code]);
  }
  EXPECT_EQ(policy_debug_name(policy_from_code(200)), "Default");
}

// Stands for the GPU backend: only its identity matters here.
struct FakeGpu {
  // Its address is the GPU's identity: the choice picked the GPU exactly when it returns this
  // object.
  CpuBackend backend;  // a second object the choice can return
  // Counts factory calls, so a case can tell a GPU that was asked for but not created from one
  // never asked for.
  int requests = 0;
  bool creatable = true;
  std::function<ComputeBackend*()> factory() {
    // The function captures this, so the FakeGpu must outlive it; both live for one test body
    // here.
    return [this]() -> ComputeBackend* {
      ++requests;
      return creatable ? &backend : nullptr;
    };
  }
};

struct ChoiceCase {
  std::string name;
  BackendPolicy policy;
  std::uint64_t flops;
  bool cuda_available;
  bool creatable;
  bool gpu_chosen;
  bool gpu_requested;
};

// Shown in the test's name.
void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class Choice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, PicksGpuOnlyWhereTheRuleSays) {
  const ChoiceCase& c = GetParam();
  FakeGpu gpu;
  gpu.creatable = c.creatable;
  CpuBackend cpu;
  ComputeBackend& chosen = choose_compute_backend(c.policy, {c.flops, 0}, c.cuda_available, gpu.factory(), cpu);
  EXPECT_EQ(&chosen == &gpu.backend, c.gpu_chosen);
  EXPECT_EQ(gpu.requests != 0, c.gpu_requested);
}

// The cases expect Default to ask the factory only when CUDA is available and flops exceed
// 100,000,000, Cuda to ask at any size even without a driver, and other policies never to ask; a
// factory returning null leaves the CPU backend chosen.
INSTANTIATE_TEST_SUITE_P(
    Rules, Choice,
    testing::Values(ChoiceCase{"DefaultExactly100MillionStaysOnCpu", BackendPolicy::Default, 100'000'000, true, true,
                               false, false},
                    ChoiceCase{"DefaultAbove100MillionTakesGpu", BackendPolicy::Default, 100'000'001, true, true, true,
                               true},
                    ChoiceCase{"DefaultWithoutDriverStaysOnCpu", BackendPolicy::Default, 1'000'000'000, false, true,
                               false, false},
                    ChoiceCase{"DefaultBackendNotCreatable", BackendPolicy::Default, 1'000'000'000, true, false, false,
                               true},
                    ChoiceCase{"CudaPolicyAnySize", BackendPolicy::Cuda, 1, false, true, true, true},
                    ChoiceCase{"CudaPolicyNotCreatable", BackendPolicy::Cuda, 1, false, false, false, true},
                    ChoiceCase{"OpenblasNeverAsks", BackendPolicy::Openblas, 1'000'000'000, true, true, false, false},
                    ChoiceCase{"MetalNeverAsks", BackendPolicy::Metal, 1'000'000'000, true, true, false, false},
                    ChoiceCase{"RustParallelNeverAsks", BackendPolicy::RustParallel, 1'000'000'000, true, true, false,
                               false}));

// Other tests load the stand-in driver, which the driver search would then
// find by its name: this one needs a process that has loaded none.
TEST(SelectComputeBackend, CpuBackendWithoutDriver) {
  // With no driver loaded, a huge workload, and then policy code 3 (Cuda) at any size, both return
  // the shared cpu_backend().
  expect_in_fresh_process([] {
    EXPECT_EQ(&select_compute_backend({1'000'000'000'000, 0}), &cpu_backend());
    set_backend_policy(3);
    EXPECT_EQ(&select_compute_backend({1, 0}), &cpu_backend());
  });
}

}  // namespace
}  // namespace tarnix
