/*
 * Tests CudaBackend built over the stub driver's "full" variant. One backend is made lazily for
 * the whole process and reused, and each test routes it to its own fixture through use(), so the
 * call log and injected failures belong to that test. The tests cover the description, the
 * operations that must answer "not implemented" without touching the driver, matmul and add
 * computed on the device, and driver failures reported as execution errors.
 */
#include "core/backend/cuda_backend.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "cuda_stub/stub_driver.h"

namespace tarnix {
namespace {

using cuda::testing_stub::stub_driver;

class CudaBackendTest : public cuda::testing_stub::StubDriverTest {
 protected:
  CudaBackend& backend() {
    // Created once per process and kept on the heap for its lifetime, so every test shares the
    // same device and context.
    static CudaBackend* made = [] {
      auto created = create_cuda_backend(stub_driver("full"));
      return created ? new CudaBackend(*created) : nullptr;
    }();
    // A failed creation throws, so tests report an error and never dereference null.
    if (!made) throw std::runtime_error("no backend on the stand-in driver");
    // Routes the driver to the current fixture so its log and failure settings apply to this test.
    use(*made->device().driver);
    return *made;
  }
};

TEST_F(CudaBackendTest, DescribesItself) {
  CudaBackend& b = backend();
  EXPECT_EQ(b.name(), "CUDA");
  EXPECT_EQ(b.kind(), BackendKind::Cuda);
  EXPECT_TRUE(b.is_available());
  const BackendCapabilities caps = b.capabilities();
  // Only dtype 0 is reported, and supports_dtype agrees for 0 and 1.
  EXPECT_EQ(caps.supported_dtypes, std::vector<std::uint8_t>{0});
  EXPECT_TRUE(caps.features.empty());
  EXPECT_TRUE(b.supports_dtype(0));
  EXPECT_FALSE(b.supports_dtype(1));
  EXPECT_TRUE(b.reserved_op_a().ok());
  EXPECT_EQ(std::any_cast<CudaBackend*>(b.as_any()), &b);
}

struct Unsupported {
  const char* label;
  std::function<Error(CudaBackend&)> call;
};

void PrintTo(const Unsupported& c, std::ostream* os) { *os << c.label; }

class CudaBackendUnsupported : public CudaBackendTest, public ::testing::WithParamInterface<Unsupported> {};

TEST_P(CudaBackendUnsupported, AnswersNotImplementedWithoutDriverCalls) {
  const Error e = GetParam().call(backend());
  EXPECT_EQ(display_text(e), "Unsupported operation: CUDA not yet implemented");
  // An empty log proves these operations return before any driver call.
  EXPECT_TRUE(log().empty());
}

// Also used as the output for sub, mul and div, since those calls are expected only to return an
// error.
float values[4] = {1, 2, 3, 4};

INSTANTIATE_TEST_SUITE_P(
    Operations, CudaBackendUnsupported,
    ::testing::Values(Unsupported{"Sum", [](CudaBackend& b) { return b.sum_f32(values, 4).error(); }},
                      Unsupported{"Mean", [](CudaBackend& b) { return b.mean_f32(values, 4).error(); }},
                      Unsupported{"Max", [](CudaBackend& b) { return b.max_f32(values, 4).error(); }},
                      Unsupported{"Min", [](CudaBackend& b) { return b.min_f32(values, 4).error(); }},
                      Unsupported{"Sub", [](CudaBackend& b) { return b.sub_f32(values, values, values, 4).error(); }},
                      Unsupported{"Mul", [](CudaBackend& b) { return b.mul_f32(values, values, values, 4).error(); }},
                      Unsupported{"Div", [](CudaBackend& b) { return b.div_f32(values, values, values, 4).error(); }}));

TEST_F(CudaBackendTest, ComputesThroughTheDevice) {
  CudaBackend& b = backend();
  const float a[6] = {1, 2, 3, 4, 5, 6}, m[6] = {1, 0, 0, 1, 1, 1};
  float c[4] = {};
  ASSERT_TRUE(b.matmul_f32(a, m, c, 2, 3, 2).ok());
  // Rows of m are [1,0], [0,1] and [1,1]. Row [1,2,3] gives 1+3 = 4 and 2+3 = 5, and row [4,5,6]
  // gives 10 and 11.
  EXPECT_EQ(std::vector<float>(c, c + 4), (std::vector<float>{4, 5, 10, 11}));
  float sum[6] = {};
  ASSERT_TRUE(b.add_f32(a, m, sum, 6).ok());
  EXPECT_EQ(std::vector<float>(sum, sum + 6), (std::vector<float>{2, 2, 3, 5, 6, 7}));
}

TEST_F(CudaBackendTest, DeviceFailuresBecomeExecutionErrors) {
  CudaBackend& b = backend();
  // Makes the stub report failure for every kernel launch, so both ops below hit it. Each error
  // names the operation.
  fail("cuLaunchKernel");
  const float a[4] = {1, 2, 3, 4};
  float c[4] = {};
  EXPECT_EQ(display_text(b.matmul_f32(a, a, c, 2, 2, 2).error()), "Execution error: CUDA matmul_f32 failed");
  EXPECT_EQ(display_text(b.add_f32(a, a, c, 4).error()), "Execution error: CUDA add_f32 failed");
  // An empty inner dimension asks the driver for 0 bytes, which it refuses.
  unsetenv("CUDA_STUB_FAIL");
  EXPECT_EQ(display_text(b.matmul_f32(a, a, c, 2, 0, 2).error()), "Execution error: CUDA matmul_f32 failed");
}

TEST_F(CudaBackendTest, NotCreatedWhenTheContextIsRefused) {
  use(stub_driver("full"));
  fail("cuCtxCreate_v2");
  // A refused context means no backend is made at all.
  EXPECT_FALSE(create_cuda_backend(*driver_).has_value());
}

}  // namespace
}  // namespace tarnix
