// One interface for single-precision work on caller memory, with a CPU and a
// CUDA implementation. Addresses are raw caller memory: a backend neither owns
// nor frees it and relies on the caller for its extent. Matrices are dense and
// row-major: A is m x k, B is k x n, C is m x n.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/result.h"

namespace tarnix {

// What served a computation.
enum class BackendKind : std::uint8_t {
  Tarnix = 0,  // the module's own CPU kernels
  OpenBlas = 1,
  Blas = 2,
  Cuda = 3,
  Metal = 4,
  Mkl = 5,
  Aocl = 6,
  Accelerate = 7,
  RustParallel = 8,
};

// "Tarnix AVX-512" (or "Tarnix AVX2" without AVX-512F) for the own kernels,
// else "OpenBLAS", "BLAS", "CUDA", "Metal", "MKL", "AOCL", "Accelerate",
// "RustParallel".
std::string_view backend_kind_display_name(BackendKind kind);

struct BackendCapabilities {
  std::vector<std::uint8_t> supported_dtypes;  // DType codes
  std::unordered_map<std::string, std::string> features;
};

class ComputeBackend {
 public:
  virtual ~ComputeBackend() = default;

  virtual std::string_view name() const = 0;
  virtual BackendKind kind() const = 0;
  virtual bool is_available() const = 0;
  virtual BackendCapabilities capabilities() const = 0;
  virtual bool supports_dtype(std::uint8_t dtype_code) const = 0;
  // C = A x B; C is overwritten.
  virtual Result<void> matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                                  std::uint64_t n) = 0;
  virtual Result<float> sum_f32(const float* data, std::uint64_t n) = 0;
  virtual Result<float> mean_f32(const float* data, std::uint64_t n) = 0;
  virtual Result<float> max_f32(const float* data, std::uint64_t n) = 0;
  virtual Result<float> min_f32(const float* data, std::uint64_t n) = 0;
  // out[i] = a[i] op b[i] for i < n.
  virtual Result<void> add_f32(const float* a, const float* b, float* out, std::uint64_t n) = 0;
  virtual Result<void> sub_f32(const float* a, const float* b, float* out, std::uint64_t n) = 0;
  virtual Result<void> mul_f32(const float* a, const float* b, float* out, std::uint64_t n) = 0;
  virtual Result<void> div_f32(const float* a, const float* b, float* out, std::uint64_t n) = 0;
  // Two slots kept free for later operations: they succeed and do nothing.
  virtual Result<void> reserved_op_a() = 0;
  virtual Result<void> reserved_op_b() = 0;
  // A pointer to the concrete backend (CpuBackend*, ...), for callers that
  // need its type.
  virtual std::any as_any() = 0;
};

// The shared body of both reserved slots.
inline Result<void> backend_noop_ok() { return {}; }

}  // namespace tarnix
