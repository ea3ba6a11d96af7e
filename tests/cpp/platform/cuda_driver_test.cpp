/*
 * Tests load_cuda_driver and probe_cuda_device_count against stub driver libraries found through
 * stub_path. LoadDriver gives a list of candidate library names and says whether a driver table
 * must come back, and whether its optional entries are filled in. ProbeDevices runs on the
 * StubDriverTest fixture. Its fail() call names a driver call that should fail, and
 * CUDA_STUB_DEVICES sets how many devices the stub reports.
 */
#include "core/platform/cuda_driver.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "cuda_stub/stub_driver.h"

namespace tarnix::cuda {
namespace {

using testing_stub::stub_path;

// names are tried in order; present says whether a driver must come back; optional_entries says
// whether cuModuleUnload and cuCtxSetCurrent are resolved.
struct LoadCase {
  const char* label;
  std::vector<std::string> names;
  bool present;
  bool optional_entries;
};

void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.label; }

class LoadDriver : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadDriver, OpensFirstLoadableNameAndNeedsEveryRequiredEntry) {
  std::vector<const char*> names;
  // The c_str pointers stay valid because GetParam()'s strings outlive the load call.
  for (const auto& n : GetParam().names) names.push_back(n.c_str());
  auto driver = load_cuda_driver(names);
  ASSERT_EQ(driver.has_value(), GetParam().present);
  if (!driver) return;
  EXPECT_NE(driver->cuLaunchKernel, nullptr);
  EXPECT_NE(driver->cuCtxDestroy_v2, nullptr);
  // A library without the optional entries still loads, with those pointers left null.
  EXPECT_EQ(driver->cuModuleUnload != nullptr, GetParam().optional_entries);
  EXPECT_EQ(driver->cuCtxSetCurrent != nullptr, GetParam().optional_entries);
}

// The last case shows that loading stops at the first library that opens: a file lacking a
// required entry fails the load instead of falling through to the next name.
INSTANTIATE_TEST_SUITE_P(
    Libraries, LoadDriver,
    ::testing::Values(
        LoadCase{"NoSuchFile", {"/nonexistent/libcuda.so.1"}, false, false},
        LoadCase{"MissingLaunchEntry", {stub_path("incomplete")}, false, false},
        LoadCase{"WithoutOptionalEntries", {stub_path("no_optional")}, true, false},
        LoadCase{"Complete", {stub_path("full")}, true, true},
        LoadCase{"SecondNameAfterMissingFirst", {"/nonexistent/libcuda.so.1", stub_path("full")}, true, true},
        LoadCase{"IncompleteFirstIsNotSkipped", {stub_path("incomplete"), stub_path("full")}, false, false}));

// The device count probe opens the library by itself each time.
struct ProbeCase {
  const char* label;
  // fail names the driver call to break (null breaks none); devices is the text put in
  // CUDA_STUB_DEVICES (null keeps the stub's own count, 1 in OneDevice).
  const char* variant;  // null: no such library
  const char* fail;
  const char* devices;
  std::optional<int> count;
};

void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.label; }

class ProbeDevices : public testing_stub::StubDriverTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeDevices, CountsOnlyWhenEveryStepSucceeds) {
  const auto& c = GetParam();
  // The failure is armed before the probe opens the library.
  if (c.fail) fail(c.fail);
  if (c.devices) setenv("CUDA_STUB_DEVICES", c.devices, 1);
  const std::string path = c.variant ? stub_path(c.variant) : "/nonexistent/libcuda.so.1";
  EXPECT_EQ(probe_cuda_device_count(path.c_str()), c.count);
}

// Any failing step gives nullopt rather than a count; the incomplete stub still counts devices, so
// the probe does not need cuLaunchKernel.
INSTANTIATE_TEST_SUITE_P(
    Steps, ProbeDevices,
    ::testing::Values(ProbeCase{"NoLibrary", nullptr, nullptr, nullptr, std::nullopt},
                      ProbeCase{"OneDevice", "full", nullptr, nullptr, 1},
                      ProbeCase{"TwoDevices", "full", nullptr, "2", 2},
                      ProbeCase{"NoDevice", "full", nullptr, "0", 0},
                      ProbeCase{"InitFails", "full", "cuInit", nullptr, std::nullopt},
                      ProbeCase{"CountFails", "full", "cuDeviceGetCount", nullptr, std::nullopt},
                      ProbeCase{"LaunchEntryNotNeeded", "incomplete", nullptr, "3", 3}));

}  // namespace
}  // namespace tarnix::cuda
