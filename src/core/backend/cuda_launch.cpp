#include "core/backend/cuda_launch.h"

#include <array>
#include <span>

#include "core/backend/cuda_kernels.h"

namespace tarnix::cuda {
namespace {

struct Dim3 {
  unsigned x, y, z;
};

// One launch of a kernel that reads two host inputs and writes one host
// output through three device buffers, with 32-bit scalars after the three
// buffer addresses in its parameter list.
struct ThreeBufferLaunch {
  const char* ptx;
  const char* entry;
  const void* a;
  std::uint64_t a_bytes;
  const void* b;
  std::uint64_t b_bytes;
  void* c;
  std::uint64_t c_bytes;
  Dim3 grid, block;
  std::span<std::uint32_t> scalars;
};

bool ok(CUresult r) { return r == kCudaSuccess; }

// Copies in, clears the output, launches, waits and copies out; stops at the
// first failure.
bool run_on_buffers(const CudaDriver& d, CUfunction function, const ThreeBufferLaunch& l,
                    std::array<CUdeviceptr, 3>& buffers) {
  if (!ok(d.cuMemcpyHtoD_v2(buffers[0], l.a, l.a_bytes))) return false;
  if (!ok(d.cuMemcpyHtoD_v2(buffers[1], l.b, l.b_bytes))) return false;
  if (!ok(d.cuMemsetD8_v2(buffers[2], 0, l.c_bytes))) return false;
  std::array<void*, 6> parameters{&buffers[0], &buffers[1], &buffers[2]};
  for (std::size_t i = 0; i < l.scalars.size(); ++i) parameters[3 + i] = &l.scalars[i];
  if (!ok(d.cuLaunchKernel(function, l.grid.x, l.grid.y, l.grid.z, l.block.x, l.block.y,
                           l.block.z, 0, nullptr, parameters.data(), nullptr)))
    return false;
  if (!ok(d.cuCtxSynchronize())) return false;
  return ok(d.cuMemcpyDtoH_v2(l.c, buffers[2], l.c_bytes));
}

// Allocates the three buffers in order, runs, and frees what was allocated.
bool run_in_module(const CudaDriver& d, CUmodule module, const ThreeBufferLaunch& l) {
  CUfunction function = nullptr;
  if (!ok(d.cuModuleGetFunction(&function, module, l.entry))) return false;
  const std::array<std::uint64_t, 3> bytes{l.a_bytes, l.b_bytes, l.c_bytes};
  std::array<CUdeviceptr, 3> buffers{};
  std::size_t allocated = 0;
  while (allocated < 3 && ok(d.cuMemAlloc_v2(&buffers[allocated], bytes[allocated]))) ++allocated;
  bool success = allocated == 3 && run_on_buffers(d, function, l, buffers);
  for (std::size_t i = 0; i < allocated; ++i) success = ok(d.cuMemFree_v2(buffers[i])) && success;
  return success;
}

bool run_three_buffer_kernel(const CudaDevice& device, const ThreeBufferLaunch& l) {
  const CudaDriver& d = *device.driver;
  // The context is current only on the thread that created it; make it
  // current here so any thread can launch.
  if (d.cuCtxSetCurrent && !ok(d.cuCtxSetCurrent(device.context))) return false;
  CUmodule module = nullptr;
  if (!ok(d.cuModuleLoadData(&module, l.ptx))) return false;
  bool success = run_in_module(d, module, l);
  if (d.cuModuleUnload) success = ok(d.cuModuleUnload(module)) && success;
  return success;
}

}  // namespace

std::optional<CudaDevice> create_cuda_device(const CudaDriver& driver) {
  CUdevice ordinal = 0;
  CUcontext context = nullptr;
  if (!ok(driver.cuInit(0)) || !ok(driver.cuDeviceGet(&ordinal, 0)) ||
      !ok(driver.cuCtxCreate_v2(&context, 0, ordinal)))
    return std::nullopt;
  return CudaDevice{&driver, context};
}

bool cuda_run_matmul_f32(const CudaDevice& device, const float* a, const float* b, float* c,
                         std::uint64_t m, std::uint64_t k, std::uint64_t n) {
  if (m >= kMaxKernelExtent || k >= kMaxKernelExtent || n >= kMaxKernelExtent) return false;
  std::array<std::uint32_t, 3> scalars{static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(k),
                                       static_cast<std::uint32_t>(n)};
  const auto tiles = [](std::uint32_t x) { return (x + 15u) >> 4; };
  return run_three_buffer_kernel(
      device, {kMatmulPtx, kMatmulEntry, a, m * k * 4, b, k * n * 4, c, m * n * 4,
               {tiles(scalars[2]), tiles(scalars[0]), 1}, {16, 16, 1}, scalars});
}

bool cuda_launch_add_f32(const CudaDevice& device, const float* a, const float* b, float* out,
                         std::uint64_t count) {
  if (count >= kMaxKernelExtent) return false;
  std::array<std::uint32_t, 1> scalars{static_cast<std::uint32_t>(count)};
  const std::uint64_t bytes = count * 4;
  return run_three_buffer_kernel(device, {kAddPtx, kAddEntry, a, bytes, b, bytes, out, bytes,
                                          {(scalars[0] + 255u) >> 8, 1, 1}, {256, 1, 1}, scalars});
}

}  // namespace tarnix::cuda
