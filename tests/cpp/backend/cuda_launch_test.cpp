/*
 * Tests the CUDA launch helpers against the stub driver, which logs each call as "name args =
 * result". Devices are made once per driver variant and kept for the process, and each test points
 * its fixture at that device's driver. The tests check the exact call order for add and matmul and
 * exact results against host references. They also check grid coverage at block boundaries,
 * cleanup after a failure injected at each step, refusal of oversized extents before any driver
 * call, use from another thread and on a driver without optional entries, the order of context
 * creation, and that the PTX texts assemble with ptxas.
 */
#include "core/backend/cuda_launch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "cuda_stub/stub_driver.h"
#include "core/backend/cuda_kernels.h"

namespace tarnix::cuda {
namespace {

using testing_stub::stub_driver;

// One context per stand-in driver for the whole test process, as the module
// keeps one.
const CudaDevice& device_of(const char* variant) {
  static std::deque<std::pair<std::string, CudaDevice>> devices;  // stable references
  for (auto& [name, device] : devices)
    if (name == variant) return device;
  // Made only on the first request for a variant; a failure throws rather than returning a
  // dangling reference.
  auto device = create_cuda_device(stub_driver(variant));
  if (!device) throw std::runtime_error("no context on the stand-in driver");
  devices.emplace_back(variant, *device);
  return devices.back().second;
}

std::vector<float> ramp(std::size_t n, float start, float step) {
  std::vector<float> v(n);
  // Values repeat every 97 elements, so they stay bounded however large n is; i = 97 gives start
  // again.
  for (std::size_t i = 0; i < n; ++i) v[i] = start + step * static_cast<float>(i % 97);
  return v;
}

// The product as the kernel computes it: fused multiply-adds in ascending j.
std::vector<float> reference_matmul(const std::vector<float>& a, const std::vector<float>& b,
                                    std::size_t m, std::size_t k, std::size_t n) {
  std::vector<float> c(m * n);
  for (std::size_t r = 0; r < m; ++r)
    for (std::size_t col = 0; col < n; ++col) {
      float acc = 0.0f;
      // std::fma rounds once per step as the kernel does. A separate multiply and add could differ
      // in the last bit, and results are compared exactly.
      for (std::size_t j = 0; j < k; ++j) acc = std::fma(a[r * k + j], b[j * n + col], acc);
      c[r * n + col] = acc;
    }
  return c;
}

class CudaLaunch : public testing_stub::StubDriverTest {
 protected:
  // The log after its first line, which makes the one context current (its
  // number depends on how many contexts this process made before).
  std::vector<std::string> log_after_context() const {
    auto lines = log();
    // Returns the log unchanged unless its first line is a successful cuCtxSetCurrent, so an
    // unexpected sequence still shows up in the comparison.
    if (lines.empty() || lines[0].rfind("cuCtxSetCurrent ctx", 0) != 0 || !lines[0].ends_with(" = 0")) return lines;
    lines.erase(lines.begin());
    return lines;
  }

  const CudaDevice& full() {
    const CudaDevice& d = device_of("full");
    // Routes the shared device's driver to this fixture, so the log holds only this test's calls.
    use(*d.driver);
    return d;
  }
};

TEST_F(CudaLaunch, AddRunsTheWholeSequenceInOrder) {
  const CudaDevice& device = full();
  auto a = ramp(1000, 0.5f, 1.25f), b = ramp(1000, -3.0f, 0.75f);
  std::vector<float> out(1000, -1.0f);
  ASSERT_TRUE(cuda_launch_add_f32(device, a.data(), b.data(), out.data(), 1000));
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], a[i] + b[i]) << i;
  // 1000 floats are 4000 bytes. The grid is ceil(1000 / 256) = 4 blocks. Frees follow allocation
  // order, and the module is unloaded last.
  EXPECT_EQ(log_after_context(), (std::vector<std::string>{
                       "cuModuleLoadData mod1 = 0",
                       "cuModuleGetFunction mod1 add_f32 = 0",
                       "cuMemAlloc_v2 d1 4000 = 0",
                       "cuMemAlloc_v2 d2 4000 = 0",
                       "cuMemAlloc_v2 d3 4000 = 0",
                       "cuMemcpyHtoD_v2 d1 4000 = 0",
                       "cuMemcpyHtoD_v2 d2 4000 = 0",
                       "cuMemsetD8_v2 d3 0 4000 = 0",
                       "cuLaunchKernel add_f32 grid 4 1 1 block 256 1 1 shared 0 stream default "
                       "params d1 d2 d3 1000 = 0",
                       "cuCtxSynchronize = 0",
                       "cuMemcpyDtoH_v2 d3 4000 = 0",
                       "cuMemFree_v2 d1 = 0",
                       "cuMemFree_v2 d2 = 0",
                       "cuMemFree_v2 d3 = 0",
                       "cuModuleUnload mod1 = 0",
                   }));
  // Every buffer and module made by the sequence is released.
  EXPECT_EQ(live_buffers(), 0);
  EXPECT_EQ(live_modules(), 0);
}

TEST_F(CudaLaunch, MatmulRunsTheWholeSequenceInOrder) {
  const CudaDevice& device = full();
  const std::size_t m = 3, k = 5, n = 17;
  auto a = ramp(m * k, -1.5f, 0.37f), b = ramp(k * n, 2.0f, -0.11f);
  std::vector<float> c(m * n, 99.0f);
  ASSERT_TRUE(cuda_run_matmul_f32(device, a.data(), b.data(), c.data(), m, k, n));
  EXPECT_EQ(c, reference_matmul(a, b, m, k, n));
  // Sizes are 3*5*4 = 60, 5*17*4 = 340 and 3*17*4 = 204 bytes. The 16x16 block gives a grid of
  // ceil(17/16) = 2 along columns and ceil(3/16) = 1 along rows.
  EXPECT_EQ(log_after_context(), (std::vector<std::string>{
                       "cuModuleLoadData mod1 = 0",
                       "cuModuleGetFunction mod1 matmul_f32 = 0",
                       "cuMemAlloc_v2 d1 60 = 0",
                       "cuMemAlloc_v2 d2 340 = 0",
                       "cuMemAlloc_v2 d3 204 = 0",
                       "cuMemcpyHtoD_v2 d1 60 = 0",
                       "cuMemcpyHtoD_v2 d2 340 = 0",
                       "cuMemsetD8_v2 d3 0 204 = 0",
                       "cuLaunchKernel matmul_f32 grid 2 1 1 block 16 16 1 shared 0 stream default "
                       "params d1 d2 d3 3 5 17 = 0",
                       "cuCtxSynchronize = 0",
                       "cuMemcpyDtoH_v2 d3 204 = 0",
                       "cuMemFree_v2 d1 = 0",
                       "cuMemFree_v2 d2 = 0",
                       "cuMemFree_v2 d3 = 0",
                       "cuModuleUnload mod1 = 0",
                   }));
}

// Grid sizes cover every element: exact multiples of the block, one more, one
// less, and a single element.
struct Extent {
  std::uint64_t m, k, n;
};

void PrintTo(const Extent& e, std::ostream* os) { *os << e.m << 'x' << e.k << 'x' << e.n; }

class CudaMatmulShapes : public CudaLaunch, public ::testing::WithParamInterface<Extent> {};

TEST_P(CudaMatmulShapes, MatchesFusedReference) {
  const CudaDevice& device = full();
  auto [m, k, n] = GetParam();
  auto a = ramp(m * k, 0.25f, 0.5f), b = ramp(k * n, -7.0f, 0.125f);
  // Starting from NaN makes any element the grid misses fail the comparison.
  std::vector<float> c(m * n, NAN);
  ASSERT_TRUE(cuda_run_matmul_f32(device, a.data(), b.data(), c.data(), m, k, n));
  EXPECT_EQ(c, reference_matmul(a, b, m, k, n));
}

// For example, 17x2x15 needs two blocks of rows with one block of columns, and 33x40x1 needs three
// blocks of rows.
INSTANTIATE_TEST_SUITE_P(Shapes, CudaMatmulShapes,
                         ::testing::Values(Extent{1, 1, 1}, Extent{16, 3, 16}, Extent{17, 2, 15},
                                           Extent{33, 40, 1}, Extent{1, 7, 49}));

class CudaAddCounts : public CudaLaunch, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(CudaAddCounts, WritesEveryElementAndNoMore) {
  const CudaDevice& device = full();
  const std::uint64_t n = GetParam();
  auto a = ramp(n, 1.0f, 3.0f), b = ramp(n, 0.5f, -1.0f);
  // One extra slot holds 42, so a write one past n is caught.
  std::vector<float> out(n + 1, 42.0f);
  ASSERT_TRUE(cuda_launch_add_f32(device, a.data(), b.data(), out.data(), n));
  for (std::uint64_t i = 0; i < n; ++i) ASSERT_EQ(out[i], a[i] + b[i]) << i;
  EXPECT_EQ(out[n], 42.0f);
}

// 256 fills exactly one block and 257 needs a second. 70000 needs ceil(70000 / 256) = 274 blocks.
INSTANTIATE_TEST_SUITE_P(Counts, CudaAddCounts, ::testing::Values(1, 255, 256, 257, 70000));

// A failure anywhere in a sequence is reported, and every buffer allocated
// and the module loaded are still released; nothing but release follows the
// failed call.
struct FailCase {
  const char* label;
  // A call name, optionally followed by a colon and an ordinal; the labels show the ordinal picks
  // which occurrence of that call fails.
  const char* request;
};

void PrintTo(const FailCase& c, std::ostream* os) { *os << c.label; }

// The sequence that meets the failure: the product or the addition.
struct Sequence {
  bool matmul;
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << (s.matmul ? "Matmul" : "Add"); }

class CudaFailures : public CudaLaunch,
                     public ::testing::WithParamInterface<std::tuple<FailCase, Sequence>> {};

// Only successful lines count, so a handle from a failed allocation is not expected to be freed.
std::set<std::string> handles_of(const std::vector<std::string>& lines, const std::string& prefix) {
  std::set<std::string> found;
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0 && l.substr(l.size() - 4) == " = 0") {
      std::string rest = l.substr(prefix.size());
      found.insert(rest.substr(0, rest.find(' ')));
    }
  return found;
}

// Counts every release attempt, whatever its result, so a failing free still counts as releasing
// its handle.
std::set<std::string> released(const std::vector<std::string>& lines, const std::string& prefix) {
  std::set<std::string> found;
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) {
      std::string rest = l.substr(prefix.size());
      found.insert(rest.substr(0, rest.find(' ')));
    }
  return found;
}

TEST_P(CudaFailures, ReportedWithEverythingReleased) {
  const CudaDevice& device = full();
  const auto& [c, sequence] = GetParam();
  const bool is_matmul = sequence.matmul;
  fail(c.request);
  std::vector<float> a(64, 1.0f), b(64, 2.0f), out(64, 0.0f);
  const bool ok = is_matmul ? cuda_run_matmul_f32(device, a.data(), b.data(), out.data(), 8, 8, 8)
                            : cuda_launch_add_f32(device, a.data(), b.data(), out.data(), 64);
  EXPECT_FALSE(ok);
  const auto lines = log();
  EXPECT_EQ(released(lines, "cuMemFree_v2 "), handles_of(lines, "cuMemAlloc_v2 "));
  EXPECT_EQ(released(lines, "cuModuleUnload "), handles_of(lines, "cuModuleLoadData "));
  std::size_t failed = 0;
  while (failed < lines.size() && lines[failed].substr(lines[failed].size() - 4) == " = 0") ++failed;
  ASSERT_LT(failed, lines.size());
  // Every line after the failure must be a free or an unload.
  for (std::size_t i = failed + 1; i < lines.size(); ++i)
    EXPECT_TRUE(lines[i].rfind("cuMemFree_v2 ", 0) == 0 || lines[i].rfind("cuModuleUnload ", 0) == 0)
        << lines[i];
}

// 14 failure points times 2 sequences gives 28 cases.
INSTANTIATE_TEST_SUITE_P(
    EachStep, CudaFailures,
    ::testing::Combine(
        ::testing::Values(FailCase{"SetCurrent", "cuCtxSetCurrent"},
                          FailCase{"ModuleLoad", "cuModuleLoadData"},
                          FailCase{"GetFunction", "cuModuleGetFunction"},
                          FailCase{"FirstAlloc", "cuMemAlloc_v2:1"},
                          FailCase{"SecondAlloc", "cuMemAlloc_v2:2"},
                          FailCase{"ThirdAlloc", "cuMemAlloc_v2:3"},
                          FailCase{"CopyInA", "cuMemcpyHtoD_v2:1"},
                          FailCase{"CopyInB", "cuMemcpyHtoD_v2:2"},
                          FailCase{"Clear", "cuMemsetD8_v2"}, FailCase{"Launch", "cuLaunchKernel"},
                          FailCase{"Synchronize", "cuCtxSynchronize"},
                          FailCase{"CopyOut", "cuMemcpyDtoH_v2"},
                          FailCase{"SecondFree", "cuMemFree_v2:2"},
                          FailCase{"Unload", "cuModuleUnload"}),
        ::testing::Values(Sequence{false}, Sequence{true})));

// Extents the kernels' signed 32-bit indices cannot hold never reach the
// driver; the buffers are never touched, so none are needed.
TEST_F(CudaLaunch, ExtentsOf2To31AreRefusedBeforeAnyDriverCall) {
  const CudaDevice& device = full();
  const std::uint64_t big = kMaxKernelExtent;
  float x = 0;
  EXPECT_FALSE(cuda_launch_add_f32(device, &x, &x, &x, big));
  // The largest 64-bit count is refused as well, not wrapped into a small one.
  EXPECT_FALSE(cuda_launch_add_f32(device, &x, &x, &x, ~std::uint64_t{0}));
  // Each of m, k and n is checked on its own.
  EXPECT_FALSE(cuda_run_matmul_f32(device, &x, &x, &x, big, 1, 1));
  EXPECT_FALSE(cuda_run_matmul_f32(device, &x, &x, &x, 1, big, 1));
  EXPECT_FALSE(cuda_run_matmul_f32(device, &x, &x, &x, 1, 1, big));
  EXPECT_TRUE(log().empty());
}

TEST_F(CudaLaunch, ZeroDimensionIsRefusedByTheDriverWithoutLeaks) {
  const CudaDevice& device = full();
  float x = 0;
  // With k = 0 the driver refuses the zero-byte allocation, and whatever was already made must
  // still be released.
  EXPECT_FALSE(cuda_run_matmul_f32(device, &x, &x, &x, 4, 0, 4));
  EXPECT_EQ(live_buffers(), 0);
  EXPECT_EQ(live_modules(), 0);
}

TEST_F(CudaLaunch, RunsFromAnotherThread) {
  const CudaDevice& device = full();
  std::vector<float> a{1, 2, 3}, b{10, 20, 30}, out(3);
  bool ok = false;
  // The sequence makes the context current on the calling thread, so a thread that never set it up
  // can still launch.
  std::thread([&] { ok = cuda_launch_add_f32(device, a.data(), b.data(), out.data(), 3); }).join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, (std::vector<float>{11, 22, 33}));
}

TEST_F(CudaLaunch, DriverWithoutOptionalEntriesStillRunsOnItsThread) {
  const CudaDevice& device = device_of("no_optional");
  use(*device.driver);
  std::vector<float> a{1, 2}, b{3, 4}, out(2);
  EXPECT_TRUE(cuda_launch_add_f32(device, a.data(), b.data(), out.data(), 2));
  EXPECT_EQ(out, (std::vector<float>{4, 6}));
  for (const auto& line : log()) {
    // This variant lacks these entries, so neither may appear in its log, yet the addition still
    // completes.
    EXPECT_EQ(line.find("cuCtxSetCurrent"), std::string::npos);
    EXPECT_EQ(line.find("cuModuleUnload"), std::string::npos);
  }
}

// Context creation stops at its first failing step.
struct CreateCase {
  const char* label;
  const char* fail;
  const char* devices;
  std::vector<std::string> calls;
};

void PrintTo(const CreateCase& c, std::ostream* os) { *os << c.label; }

class CudaCreate : public testing_stub::StubDriverTest,
                   public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CudaCreate, StopsAtFirstFailure) {
  use(stub_driver("full"));
  if (GetParam().fail) fail(GetParam().fail);
  if (GetParam().devices) setenv("CUDA_STUB_DEVICES", GetParam().devices, 1);
  EXPECT_FALSE(create_cuda_device(*driver_).has_value());
  std::vector<std::string> calls;
  // Keeps only each call's name, and the exact comparison proves nothing follows the failing step.
  for (const auto& l : log()) calls.push_back(l.substr(0, l.find(' ')));
  EXPECT_EQ(calls, GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CudaCreate,
    ::testing::Values(CreateCase{"Init", "cuInit", nullptr, {"cuInit"}},
                      CreateCase{"DeviceGet", "cuDeviceGet", nullptr, {"cuInit", "cuDeviceGet"}},
                      CreateCase{"NoDevice", nullptr, "0", {"cuInit", "cuDeviceGet"}},
                      CreateCase{"ContextCreate", "cuCtxCreate_v2", nullptr,
                                 {"cuInit", "cuDeviceGet", "cuCtxCreate_v2"}}));

// The kernel texts assemble where the CUDA toolkit is installed.
struct KernelText {
  const char* entry;
  const char* ptx;
};

void PrintTo(const KernelText& k, std::ostream* os) { *os << k.entry; }

class PtxAssembles : public ::testing::TestWithParam<KernelText> {};

TEST_P(PtxAssembles, WithPtxas) {
  const char* ptxas = "/usr/local/cuda/bin/ptxas";
  if (!std::filesystem::exists(ptxas)) GTEST_SKIP() << "no ptxas on this machine";
  // The process id in the file name keeps concurrent runs from overwriting each other's file.
  const std::string path = ::testing::TempDir() + "kernel_" + std::to_string(getpid()) + ".ptx";
  std::ofstream(path) << GetParam().ptx;
  // Newer toolkits no longer assemble for sm_50 itself; the driver compiles
  // the text for whatever device it has, so a later target proves it as well.
  const std::string run = std::string(ptxas) + " -o /dev/null " + path + " -arch=";
  const std::string command = run + "sm_50 2>/dev/null || " + run + "sm_75";
  // The shell exits with 0 if either target assembles.
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(Kernels, PtxAssembles,
                         ::testing::Values(KernelText{kMatmulEntry, kMatmulPtx}, KernelText{kAddEntry, kAddPtx}));

}  // namespace
}  // namespace tarnix::cuda
