// Eigen's blocked GEMM, compiled for AVX-512 (16-lane packets).
#define TARNIX_EIGEN_NAMESPACE tarnix_eigen_avx512
#define TARNIX_EIGEN_GEMM eigen_matmul_f32_avx512
#include "core/linalg/eigen_gemm.h"
