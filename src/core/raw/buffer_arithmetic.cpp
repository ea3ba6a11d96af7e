/*
 * Performs element-wise float add, sub, mul and div on caller addresses. All four go through one
 * helper, which checks the addresses, returns at once for empty input, opens a profile scope and
 * calls a ComputeBackend member through a member pointer. Only add picks its backend through
 * select_compute_backend; sub, mul and div always run on the CPU backend.
 */
#include "core/raw/buffer_arithmetic.h"

#include <string_view>

#include "core/backend/backend_policy.h"
#include "core/backend/cpu_backend.h"
#include "core/profiler/profile_scope.h"
#include "core/raw/raw_frame.h"

namespace tarnix::raw {
namespace {

using BackendOp = Result<void> (ComputeBackend::*)(const float*, const float*, float*, std::uint64_t);

// The common frame around one backend operation.
Result<void> arithmetic(std::string_view function, std::string_view operation, BackendOp op,
                        ComputeBackend& (*backend_for)(std::uint64_t count), std::uint64_t a_ptr,
                        std::uint64_t b_ptr, std::uint64_t out_ptr, std::uint64_t count) {
  // All three addresses are checked before count, so a zero address is an error even when count is
  // 0.
  if (a_ptr == 0 || b_ptr == 0 || out_ptr == 0) return null_pointer(function);
  // A count of 0 returns success and records no scope.
  if (count == 0) return {};
  // The scope opens before the backend is chosen, so the time spent choosing is part of the
  // record.
  profiler::ProfileScope scope(operation, kScopeBackend, count);
  return (backend_for(count).*op)(f32_address(a_ptr), f32_address(b_ptr), f32_out_address(out_ptr), count);
}

// For count 1000 this passes {1000, 12000} to select_compute_backend.
ComputeBackend& selected_backend(std::uint64_t count) { return select_compute_backend({count, 12 * count}); }
// Ignores the count; the parameter is there only to match the backend_for signature.
ComputeBackend& cpu(std::uint64_t) { return cpu_backend(); }

}  // namespace

Result<void> array_add_f32(std::uint64_t a_ptr, std::uint64_t b_ptr, std::uint64_t out_ptr, std::uint64_t count) {
  return arithmetic("array_add_f32", "add", &ComputeBackend::add_f32, &selected_backend, a_ptr, b_ptr, out_ptr,
                    count);
}

Result<void> array_sub_f32(std::uint64_t a_ptr, std::uint64_t b_ptr, std::uint64_t out_ptr, std::uint64_t count) {
  return arithmetic("array_sub_f32", "sub", &ComputeBackend::sub_f32, &cpu, a_ptr, b_ptr, out_ptr, count);
}

Result<void> array_mul_f32(std::uint64_t a_ptr, std::uint64_t b_ptr, std::uint64_t out_ptr, std::uint64_t count) {
  return arithmetic("array_mul_f32", "mul", &ComputeBackend::mul_f32, &cpu, a_ptr, b_ptr, out_ptr, count);
}

Result<void> array_div_f32(std::uint64_t a_ptr, std::uint64_t b_ptr, std::uint64_t out_ptr, std::uint64_t count) {
  return arithmetic("array_div_f32", "div", &ComputeBackend::div_f32, &cpu, a_ptr, b_ptr, out_ptr, count);
}

}  // namespace tarnix::raw
