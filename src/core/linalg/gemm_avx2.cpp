// Eigen's blocked GEMM, compiled for AVX2 and FMA.
#define TARNIX_EIGEN_NAMESPACE tarnix_eigen_avx2
#define TARNIX_EIGEN_GEMM eigen_matmul_f32_avx2
#include "core/linalg/eigen_gemm.h"
