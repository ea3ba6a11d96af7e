// The CPU implementation of the compute-backend interface. It keeps no state:
// one process-wide instance, created on first use and never freed.
#pragma once

#include "core/backend/compute_backend.h"

namespace tarnix {

class CpuBackend final : public ComputeBackend {
 public:
  // "CPU (AVX-512)", "CPU (AVX2)", "CPU (NEON)" or "CPU (Scalar)".
  std::string_view name() const override;
  BackendKind kind() const override { return BackendKind::Tarnix; }
  bool is_available() const override { return true; }
  // Float32, Float64, Int32, Int64, Bool; "simd", "cores" and "fma".
  BackendCapabilities capabilities() const override;
  bool supports_dtype(std::uint8_t dtype_code) const override;
  // The matrix-product dispatch.
  Result<void> matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                          std::uint64_t n) override;
  // Plain left-to-right below a million values; from a million on, parallel
  // Kahan chunks, one per logical processor.
  Result<float> sum_f32(const float* data, std::uint64_t n) override;
  Result<float> mean_f32(const float* data, std::uint64_t n) override;
  // The largest / smallest value that is not NaN; -inf / +inf when all are NaN.
  Result<float> max_f32(const float* data, std::uint64_t n) override;
  Result<float> min_f32(const float* data, std::uint64_t n) override;
  Result<void> add_f32(const float* a, const float* b, float* out, std::uint64_t n) override;
  Result<void> sub_f32(const float* a, const float* b, float* out, std::uint64_t n) override;
  Result<void> mul_f32(const float* a, const float* b, float* out, std::uint64_t n) override;
  Result<void> div_f32(const float* a, const float* b, float* out, std::uint64_t n) override;
  Result<void> reserved_op_a() override { return backend_noop_ok(); }
  Result<void> reserved_op_b() override { return backend_noop_ok(); }
  std::any as_any() override { return this; }
};

// The process-wide CPU backend.
CpuBackend& cpu_backend();

}  // namespace tarnix
