/*
 * Loads the CUDA driver library at run time and fills a CudaDriver table of function pointers
 * through dlsym. load_cuda_driver tries each name in turn, requires the core entry points and then
 * fills the optional ones. cuda_driver keeps one such table for the process in a function-local
 * static that is set up on the first call. probe_cuda_device_count is separate: each call opens,
 * queries and closes its own handle.
 */
#include "core/platform/cuda_driver.h"

#include <dlfcn.h>

namespace tarnix::cuda {
namespace {

// Resolves `name` into `slot`; false when the library lacks it.
template <typename Fn>
bool resolve(void* library, const char* name, Fn*& slot) {
  slot = reinterpret_cast<Fn*>(dlsym(library, name));
  return slot != nullptr;
}

bool resolve_required(CudaDriver& d) {
  void* lib = d.library;
  // The && chain stops at the first missing symbol, leaving the later fields null; the caller then
  // discards the whole table.
  return resolve(lib, "cuInit", d.cuInit) && resolve(lib, "cuDeviceGet", d.cuDeviceGet) &&
         resolve(lib, "cuCtxCreate_v2", d.cuCtxCreate_v2) &&
         resolve(lib, "cuCtxDestroy_v2", d.cuCtxDestroy_v2) &&
         resolve(lib, "cuModuleLoadData", d.cuModuleLoadData) &&
         resolve(lib, "cuModuleGetFunction", d.cuModuleGetFunction) &&
         resolve(lib, "cuMemAlloc_v2", d.cuMemAlloc_v2) &&
         resolve(lib, "cuMemFree_v2", d.cuMemFree_v2) &&
         resolve(lib, "cuMemcpyHtoD_v2", d.cuMemcpyHtoD_v2) &&
         resolve(lib, "cuMemcpyDtoH_v2", d.cuMemcpyDtoH_v2) &&
         resolve(lib, "cuMemsetD8_v2", d.cuMemsetD8_v2) &&
         resolve(lib, "cuLaunchKernel", d.cuLaunchKernel) &&
         resolve(lib, "cuCtxSynchronize", d.cuCtxSynchronize);
}

// The results are not checked, so a missing optional symbol leaves its field null without failing
// the load.
void resolve_optional(CudaDriver& d) {
  resolve(d.library, "cuModuleUnload", d.cuModuleUnload);
  resolve(d.library, "cuCtxSetCurrent", d.cuCtxSetCurrent);
}

}  // namespace

std::optional<CudaDriver> load_cuda_driver(std::span<const char* const> names) {
  void* library = nullptr;
  for (const char* name : names) {
    // RTLD_NOW binds all of the library's symbols at open, so a broken library fails here rather
    // than at a later call; RTLD_LOCAL keeps its symbols out of the global scope.
    library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library) break;
  }
  if (!library) return std::nullopt;
  CudaDriver driver;
  driver.library = library;
  if (!resolve_required(driver)) {
    // A rejected library leaves no handle open; an accepted one is never closed.
    dlclose(library);
    return std::nullopt;
  }
  resolve_optional(driver);
  return driver;
}

const CudaDriver* cuda_driver() {
  // A static local is initialised once, and concurrent first calls wait for that one load. A
  // failed load is kept as well, so there is no retry.
  static const std::optional<CudaDriver> driver = [] {
    static constexpr const char* names[] = {kDriverLibrary, kDriverLibraryWindows};
    return load_cuda_driver(names);
  }();
  return driver ? &*driver : nullptr;
}

bool cuda_is_available() { return cuda_driver() != nullptr; }

std::optional<int> probe_cuda_device_count(const char* library) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) return std::nullopt;
  CUresult (*init)(unsigned int) = nullptr;
  CUresult (*device_count)(int*) = nullptr;
  int count = 0;
  // Order matters: cuInit must succeed before cuDeviceGetCount is resolved and called. A failure
  // at any step skips the rest and leaves count unread.
  const bool ok = resolve(handle, "cuInit", init) && init(0) == kCudaSuccess &&
                  resolve(handle, "cuDeviceGetCount", device_count) && device_count(&count) == kCudaSuccess;
  // The handle is closed on the success path and the failure path alike.
  dlclose(handle);
  return ok ? std::optional<int>(count) : std::nullopt;
}

}  // namespace tarnix::cuda
