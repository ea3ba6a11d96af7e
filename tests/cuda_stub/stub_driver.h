// The stand-in CUDA drivers built for the tests (tests/cuda_stub), loaded by
// path, with their call log and failure requests.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <fstream>
#include <string>
#include <deque>
#include <vector>

#include "core/platform/cuda_driver.h"

namespace tarnix::cuda::testing_stub {

inline std::string stub_path(const char* variant) {
  return std::string(CUDA_STUB_DIR) + "/" + variant + "/libcuda.so.1";
}

// The stand-in driver of this build variant, loaded once per test process.
inline const CudaDriver& stub_driver(const char* variant) {
  static std::deque<std::pair<std::string, CudaDriver>> loaded;  // stable references
  for (auto& [name, driver] : loaded)
    if (name == variant) return driver;
  const std::string path = stub_path(variant);
  const char* names[] = {path.c_str()};
  auto driver = load_cuda_driver(names);
  if (!driver) throw std::runtime_error("stand-in driver missing: " + path);
  loaded.emplace_back(variant, *driver);
  return loaded.back().second;
}

template <typename Fn>
Fn* stub_symbol(const CudaDriver& driver, const char* name) {
  return reinterpret_cast<Fn*>(dlsym(driver.library, name));
}

// Gives each test a fresh call log, fresh call counts and handle numbers, and
// clears failure requests afterwards. Buffers and modules are counted from
// use(): what earlier tests in the process left behind on purpose (a refused
// free or unload) is not this test's.
class StubDriverTest : public ::testing::Test {
 protected:
  void use(const CudaDriver& driver) {
    driver_ = &driver;
    stub_symbol<void()>(driver, "cuda_stub_reset")();
    std::remove(log_path_.c_str());
    buffers_before_ = stub_symbol<int()>(driver, "cuda_stub_live_buffers")();
    modules_before_ = stub_symbol<int()>(driver, "cuda_stub_live_modules")();
  }
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    log_path_ = ::testing::TempDir() + "cuda_stub_" + std::to_string(getpid()) + "_" + name + ".log";
    setenv("CUDA_STUB_LOG", log_path_.c_str(), 1);
    std::remove(log_path_.c_str());
  }
  void TearDown() override {
    unsetenv("CUDA_STUB_FAIL");
    unsetenv("CUDA_STUB_DEVICES");
    unsetenv("CUDA_STUB_LOG");
    std::remove(log_path_.c_str());
  }
  void fail(const std::string& request) { setenv("CUDA_STUB_FAIL", request.c_str(), 1); }
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    std::ifstream in(log_path_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  int live_buffers() const { return stub_symbol<int()>(*driver_, "cuda_stub_live_buffers")() - buffers_before_; }
  int live_modules() const { return stub_symbol<int()>(*driver_, "cuda_stub_live_modules")() - modules_before_; }

  const CudaDriver* driver_ = nullptr;
  std::string log_path_;
  int buffers_before_ = 0;
  int modules_before_ = 0;
};

}  // namespace tarnix::cuda::testing_stub
