// Eigen's blocked GEMM for one ISA build. Included only by gemm_avx2.cpp and
// gemm_avx512.cpp, each compiled for its own instruction set.
//
// Eigen is header-only: every function it instantiates is emitted as a weak
// symbol, and the linker keeps one copy of each name for the whole module. Were
// both files to instantiate the same Eigen templates under the same names, the
// linker could keep the AVX-512 copy for the AVX2 path (illegal instructions on
// a processor without AVX-512) or the AVX2 copy for the AVX-512 path. So each
// file renames Eigen's namespace (TARNIX_EIGEN_NAMESPACE) and its instantiations
// are its own. TARNIX_EIGEN_GEMM names the entry point this header defines
// there (declared in serial_matmul.h).
#pragma once

#if !defined(TARNIX_EIGEN_NAMESPACE) || !defined(TARNIX_EIGEN_GEMM)
#error "define TARNIX_EIGEN_NAMESPACE and TARNIX_EIGEN_GEMM before including eigen_gemm.h"
#endif

#define EIGEN_DONT_PARALLELIZE
#define EIGEN_NO_DEBUG
#define Eigen TARNIX_EIGEN_NAMESPACE

// GCC 12 takes the deliberately undefined inputs of some AVX-512 intrinsics in
// Eigen's packing code for uninitialised values; nothing else lives here.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <Eigen/Core>

#include <cstdint>
#include <new>

#include "core/linalg/serial_matmul.h"

namespace tarnix {

bool TARNIX_EIGEN_GEMM(const float* a, const float* b, float* c, std::uint64_t m, std::uint64_t k,
                       std::uint64_t n) noexcept {
  using Matrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  const auto rows = static_cast<Eigen::Index>(m);
  const auto inner = static_cast<Eigen::Index>(k);
  const auto cols = static_cast<Eigen::Index>(n);
  try {
    Eigen::Map<const Matrix> lhs(a, rows, inner);
    Eigen::Map<const Matrix> rhs(b, inner, cols);
    Eigen::Map<Matrix> out(c, rows, cols);
    out.noalias() = lhs * rhs;
  } catch (const std::bad_alloc&) {
    return false;  // Eigen could not allocate its packing buffers
  }
  return true;
}

}  // namespace tarnix
