/*
 * Implements the CPU backend by checking pointers and lengths, then handing the work to shared
 * kernels: element-wise arithmetic, serial or chunked sums, NaN-skipping extremes and the
 * matrix-product dispatch. The name and capabilities are rebuilt from the hardware probe on each
 * call. A sum holds the calling thread's scratch arena for the whole reduction, so chunks that run
 * on that thread reuse it instead of taking the arena again.
 */
#include "core/backend/cpu_backend.h"

#include <span>

#include "core/backend/cpu_arithmetic.h"
#include "core/backend/cpu_sum.h"
#include "core/kernels/extremum/extremum.h"
#include "core/linalg/matmul_dispatch.h"
#include "core/platform/hardware.h"
#include "core/platform/system.h"
#include "core/runtime/arena.h"

namespace tarnix {
namespace {

// The list that both capabilities() and supports_dtype() read, so the two always agree.
constexpr std::uint8_t kDTypeCodes[] = {0, 1, 2, 3, 4};  // Float32, Float64, Int32, Int64, Bool

Error null_pointer() { return invalid_input("Null pointer"); }
Error empty_array() { return invalid_input("Empty array"); }

// Uses the same precedence as name(): AVX-512 over AVX2 over NEON, else scalar.
std::string_view simd_word(const HardwareCapabilities& caps) {
  if (caps.has_avx512) return "AVX-512";
  if (caps.has_avx2) return "AVX2";
  if (caps.has_neon) return "NEON";
  return "Scalar";
}

// Only the pointers are checked: n of zero passes and the kernel writes nothing.
Result<void> arithmetic(ArithmeticOp op, const float* a, const float* b, float* out, std::uint64_t n) {
  if (!a || !b || !out) return null_pointer();
  arithmetic_f32(op, a, b, out, n);
  return {};
}

}  // namespace

std::string_view CpuBackend::name() const {
  const HardwareCapabilities& caps = hardware_capabilities();
  if (caps.has_avx512) return "CPU (AVX-512)";
  if (caps.has_avx2) return "CPU (AVX2)";
  if (caps.has_neon) return "CPU (NEON)";
  return "CPU (Scalar)";
}

BackendCapabilities CpuBackend::capabilities() const {
  const HardwareCapabilities& caps = hardware_capabilities();
  BackendCapabilities result;
  result.supported_dtypes.assign(std::begin(kDTypeCodes), std::end(kDTypeCodes));
  result.features.emplace("simd", simd_word(caps));
  result.features.emplace("cores", std::to_string(caps.logical_cores));
  result.features.emplace("fma", caps.has_fma ? "true" : "false");
  return result;
}

// Builds the full capabilities on every call, then scans the five codes linearly.
bool CpuBackend::supports_dtype(std::uint8_t dtype_code) const {
  for (std::uint8_t code : capabilities().supported_dtypes) {
    if (code == dtype_code) return true;
  }
  return false;
}

Result<void> CpuBackend::matmul_f32(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                                    std::uint64_t n) {
  // Passes the arguments on without checking them here.
  return matmul_dispatch(a, b, c, m, k, n);
}

Result<float> CpuBackend::sum_f32(const float* data, std::uint64_t n) {
  if (!data) return null_pointer();
  if (n == 0) return empty_array();
  // The lease is taken on both paths and released before the sum is returned.
  ScratchArenaLease lease = scratch_arena_acquire();
  float sum;
  if (n < kParallelSumThreshold) {
    sum = serial_sum_f32(data, n);
  } else {
    const std::uint64_t processors = platform::logical_processor_count();
    // Ceiling of n over the processor count: n = 1,000,001 with 8 processors gives 125,001 per
    // chunk, so there are 8 chunks and the last holds 124,994.
    const std::uint64_t chunk_length = n / processors + (n % processors != 0);
    sum = sum_f32_parallel_chunks(data, n, chunk_length, &lease);
  }
  scratch_arena_release(lease);
  return sum;
}

Result<float> CpuBackend::mean_f32(const float* data, std::uint64_t n) {
  Result<float> sum = sum_f32(data, n);
  // Errors from the sum pass through unchanged, so the null and empty checks apply to the mean as
  // well.
  if (!sum) return sum;
  // Converting n to float rounds counts above 2^24.
  return *sum / static_cast<float>(n);
}

Result<float> CpuBackend::max_f32(const float* data, std::uint64_t n) {
  if (!data) return null_pointer();
  if (n == 0) return empty_array();
  return nanmax_f32(std::span<const float>(data, n));
}

Result<float> CpuBackend::min_f32(const float* data, std::uint64_t n) {
  if (!data) return null_pointer();
  if (n == 0) return empty_array();
  return nanmin_f32(std::span<const float>(data, n));
}

Result<void> CpuBackend::add_f32(const float* a, const float* b, float* out, std::uint64_t n) {
  return arithmetic(ArithmeticOp::Add, a, b, out, n);
}
Result<void> CpuBackend::sub_f32(const float* a, const float* b, float* out, std::uint64_t n) {
  return arithmetic(ArithmeticOp::Sub, a, b, out, n);
}
Result<void> CpuBackend::mul_f32(const float* a, const float* b, float* out, std::uint64_t n) {
  return arithmetic(ArithmeticOp::Mul, a, b, out, n);
}
Result<void> CpuBackend::div_f32(const float* a, const float* b, float* out, std::uint64_t n) {
  return arithmetic(ArithmeticOp::Div, a, b, out, n);
}

CpuBackend& cpu_backend() {
  // The instance lives on the heap and is never deleted, so it stays usable while static objects
  // are being destroyed.
  static CpuBackend* backend = new CpuBackend;  // never torn down
  return *backend;
}

}  // namespace tarnix
