// Cholesky factorisation of a square single-precision matrix.
#pragma once

#include "core/array/core_array.h"
#include "core/base/result.h"

namespace tarnix {

// The lower-triangular L with A = L * L^T, as a new Float32 [n, n] array whose
// elements above the diagonal are 0.0. Only the lower triangle of A (diagonal
// included) is read. TypeError "cholesky() requires Float32" for another
// dtype; ValueError "Cholesky requires a square 2D matrix" for any other
// shape; ValueError "Matrix is not positive definite" when the factorisation
// fails or leaves a diagonal entry that is not finite and positive (so NaN
// input is refused too).
Result<CoreArray> cholesky(const CoreArray& self);

}  // namespace tarnix
