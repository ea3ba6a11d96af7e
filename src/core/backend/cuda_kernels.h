// The two GPU kernels, carried as PTX text (ISA 7.0, sm_50, 64-bit
// addresses) and handed to the driver's just-in-time compiler at each launch.
#pragma once

namespace tarnix::cuda {

// c[row * N + col] = sum over j of a[row * K + j] * b[j * N + col], one thread
// per element of C, accumulated with fused multiply-adds in ascending j.
// Parameters: a, b, c (.u64 device addresses), M, K, N (.u32).
// Launched with 16 x 16 blocks.
inline constexpr const char* kMatmulEntry = "matmul_f32";
extern const char* const kMatmulPtx;

// c[i] = a[i] + b[i] for i below n. Parameters: a, b, c (.u64), n (.u32).
// Launched with blocks of 256 threads.
inline constexpr const char* kAddEntry = "add_f32";
extern const char* const kAddPtx;

}  // namespace tarnix::cuda
