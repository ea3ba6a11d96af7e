/*
 * Checks that cholesky() turns a symmetric positive definite Float32 matrix into its lower factor,
 * using only the lower triangle, and refuses other input with a typed error. Parameterised tables
 * feed good inputs, each checked for its expected factor and for leaving the input intact, and bad
 * inputs, each checked for error kind and exact message. Two standalone tests cover the dtype
 * refusal and the empty matrix.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/linalg/cholesky.h"

namespace tarnix {
namespace {

CoreArray array_of(std::vector<float> values, Shape shape) {
  // value() assumes the array is created, which needs the value count to match the shape.
  return std::move(core_array_from_f32(values, shape).value());
}

std::vector<float> values_of(const CoreArray& a) { return {a.f32().begin(), a.f32().end()}; }

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct Factorised {
  // PrintTo makes gtest show a failing parameter by its name rather than as raw bytes.
  friend void PrintTo(const Factorised& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::vector<float> input;
  std::uint64_t n;
  std::vector<float> factor;
};

// Worked example for TwoByTwo: L00 = sqrt(4) = 2, L10 = 2/2 = 1, L11 = sqrt(3 - 1) = sqrt(2). The
// last entry gives 5, 15/5 = 3, sqrt(18 - 9) = 3, -5/5 = -1, (0 + 3)/3 = 1 and sqrt(11 - 1 - 1) =
// 3. The NaN and infinity entries sit above the diagonal, so matching factors show that triangle
// is not used.
const Factorised kFactorised[] = {
    {"TwoByTwo", {4, 2, 2, 3}, 2, {2, 0, 1, std::sqrt(2.0f)}},
    {"OneByOne", {9}, 1, {3}},
    {"Identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    {"GarbageAboveDiagonalIgnored", {4, kNaN, 2, 3}, 2, {2, 0, 1, std::sqrt(2.0f)}},
    {"InfinityAboveDiagonalIgnored", {25, kInf, -99, 15, 18, 7, -5, 0, 11}, 3, {5, 0, 0, 3, 3, 0, -1, 1, 3}},
};

class CholeskyFactor : public ::testing::TestWithParam<Factorised> {};
TEST_P(CholeskyFactor, LowerFactorWithZerosAbove) {
  const auto& c = GetParam();
  auto input = array_of(c.input, {c.n, c.n});
  auto result = cholesky(input);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result->shape(), (Shape{c.n, c.n}));
  // Exact float equality holds because every expected factor is either exactly representable or
  // the same float sqrt(2).
  EXPECT_EQ(values_of(*result), c.factor);
  // memcmp compares bits, so inputs holding NaN still match themselves, which float == would not.
  EXPECT_EQ(std::memcmp(input.f32().data(), c.input.data(), input.nbytes()), 0) << "the input is never changed";
}
INSTANTIATE_TEST_SUITE_P(Cases, CholeskyFactor, ::testing::ValuesIn(kFactorised));

struct Refused {
  friend void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::vector<float> input;
  Shape shape;
  ErrorKind kind;
  const char* message;
};

// Indefinite works out as L10 = 2, then 1 - 2*2 = -3 under the square root, so it is refused. A
// NaN below the diagonal reaches the second diagonal entry through L10 and is refused the same
// way.
const Refused kRefused[] = {
    {"Indefinite", {1, 2, 2, 1}, {2, 2}, ErrorKind::ValueError, "Matrix is not positive definite"},
    {"NegativeOneByOne", {-9}, {1, 1}, ErrorKind::ValueError, "Matrix is not positive definite"},
    {"ZeroOneByOne", {0}, {1, 1}, ErrorKind::ValueError, "Matrix is not positive definite"},
    {"NaNOnDiagonal", {kNaN, 0, 0, 1}, {2, 2}, ErrorKind::ValueError, "Matrix is not positive definite"},
    {"NaNBelowDiagonal", {4, 0, kNaN, 3}, {2, 2}, ErrorKind::ValueError, "Matrix is not positive definite"},
    {"InfiniteDiagonal", {kInf, 0, 0, 1}, {2, 2}, ErrorKind::ValueError, "Matrix is not positive definite"},
    {"OneDimensional", {1, 2, 3, 4}, {4}, ErrorKind::ValueError, "Cholesky requires a square 2D matrix"},
    {"NotSquare", {1, 0, 0, 0, 1, 0}, {2, 3}, ErrorKind::ValueError, "Cholesky requires a square 2D matrix"},
    {"ThreeDimensional", {1}, {1, 1, 1}, ErrorKind::ValueError, "Cholesky requires a square 2D matrix"},
};

class CholeskyRefusal : public ::testing::TestWithParam<Refused> {};
TEST_P(CholeskyRefusal, Error) {
  const auto& c = GetParam();
  auto result = cholesky(array_of(c.input, c.shape));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, c.kind);
  EXPECT_EQ(result.error().message, c.message);
}
INSTANTIATE_TEST_SUITE_P(Cases, CholeskyRefusal, ::testing::ValuesIn(kRefused));

// The {2, 3} shape would also fail the square check, so getting TypeError shows the dtype is
// checked first.
TEST(Cholesky, OtherDtypesAreRefusedBeforeTheShape) {
  for (DType d : {DType::Float64, DType::Int32, DType::Int64, DType::Bool}) {
    auto result = cholesky(core_array_zeros({2, 3}, d).value());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ErrorKind::TypeError);
    EXPECT_EQ(result.error().message, "cholesky() requires Float32");
  }
}

// A 0x0 input succeeds and its factor keeps the Float32 dtype.
TEST(Cholesky, EmptyMatrixGivesAnEmptyFactor) {
  auto result = cholesky(core_array_zeros({0, 0}).value());
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->shape(), (Shape{0, 0}));
  EXPECT_EQ(result->dtype(), DType::Float32);
}

}  // namespace
}  // namespace tarnix
