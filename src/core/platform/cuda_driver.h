// The NVIDIA CUDA driver, loaded at run time. No CUDA header or library is
// needed to build: the few types and entry points we call are declared here
// with the driver API's own signatures, and resolved with dlopen/dlsym. A
// machine without the driver simply has no table; that is not an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace tarnix::cuda {

// The driver API's handle and value types, as its ABI lays them out.
using CUresult = int;  // 0 is success; other codes are not told apart
using CUdevice = int;
using CUdeviceptr = std::uint64_t;
using CUcontext = struct CUctx_st*;
using CUmodule = struct CUmod_st*;
using CUfunction = struct CUfunc_st*;
using CUstream = struct CUstream_st*;

inline constexpr CUresult kCudaSuccess = 0;

// The driver's library name on Linux, and on Windows.
inline constexpr const char* kDriverLibrary = "libcuda.so.1";
inline constexpr const char* kDriverLibraryWindows = "nvcuda.dll";

struct CudaDriver {
  void* library = nullptr;  // the dlopen handle; kept for the life of the process

  // Required: a library lacking any of these is not a usable driver.
  CUresult (*cuInit)(unsigned int flags) = nullptr;
  CUresult (*cuDeviceGet)(CUdevice* device, int ordinal) = nullptr;
  CUresult (*cuCtxCreate_v2)(CUcontext* context, unsigned int flags, CUdevice device) = nullptr;
  CUresult (*cuCtxDestroy_v2)(CUcontext context) = nullptr;  // resolved, never called
  CUresult (*cuModuleLoadData)(CUmodule* module, const void* image) = nullptr;
  CUresult (*cuModuleGetFunction)(CUfunction* function, CUmodule module, const char* name) = nullptr;
  CUresult (*cuMemAlloc_v2)(CUdeviceptr* address, std::size_t bytes) = nullptr;
  CUresult (*cuMemFree_v2)(CUdeviceptr address) = nullptr;
  CUresult (*cuMemcpyHtoD_v2)(CUdeviceptr destination, const void* source, std::size_t bytes) = nullptr;
  CUresult (*cuMemcpyDtoH_v2)(void* destination, CUdeviceptr source, std::size_t bytes) = nullptr;
  CUresult (*cuMemsetD8_v2)(CUdeviceptr address, unsigned char value, std::size_t bytes) = nullptr;
  CUresult (*cuLaunchKernel)(CUfunction function, unsigned int grid_x, unsigned int grid_y,
                             unsigned int grid_z, unsigned int block_x, unsigned int block_y,
                             unsigned int block_z, unsigned int shared_bytes, CUstream stream,
                             void** parameters, void** extra) = nullptr;
  CUresult (*cuCtxSynchronize)() = nullptr;

  // Optional: used when the library has them, null otherwise.
  CUresult (*cuModuleUnload)(CUmodule module) = nullptr;
  CUresult (*cuCtxSetCurrent)(CUcontext context) = nullptr;
};

// Opens the first of `names` that loads and resolves the entry points. Nothing
// when none opens or a required entry point is missing (the library is closed
// again then). Failures are silent.
std::optional<CudaDriver> load_cuda_driver(std::span<const char* const> names);

// The process-wide driver: loaded on first use from the driver's library name
// (found by the dynamic loader's usual search, LD_LIBRARY_PATH included), then
// kept. Null when the driver is absent; a driver installed later is not seen.
const CudaDriver* cuda_driver();

// Whether the process-wide driver is present. Creates no context.
bool cuda_is_available();

// The device count, asked afresh of the library at this path or name: open it,
// cuInit(0), cuDeviceGetCount, close it again. The library stays mapped after
// the close (a driver's own threads may still run in it). Nothing when the
// library does not open, lacks either entry point or either call fails.
std::optional<int> probe_cuda_device_count(const char* library = kDriverLibrary);

}  // namespace tarnix::cuda
