// Matrix and vector arithmetic: sizes, shapes, products, inverses and the error codes.
#include <gtest/gtest.h>

#include <functional>

#include "engine/camera/dng/DngMatrix.h"

using namespace xkral;

namespace {

int errorCodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}

void expectIdentity(const dng_matrix& m, double tolerance) {
  ASSERT_TRUE(m.IsSquare());
  for (uint32_t i = 0; i < m.Rows(); ++i)
    for (uint32_t j = 0; j < m.Cols(); ++j) EXPECT_NEAR(m[i][j], i == j ? 1.0 : 0.0, tolerance) << i << "," << j;
}

dng_matrix filled(uint32_t rows, uint32_t cols, std::initializer_list<double> values) {
  dng_matrix m(rows, cols);
  auto it = values.begin();
  for (uint32_t i = 0; i < rows; ++i)
    for (uint32_t j = 0; j < cols; ++j) m[i][j] = *it++;
  return m;
}

}  // namespace

TEST(DngMatrix, SizesOutsideOneToFourAreRefused) {
  EXPECT_EQ(errorCodeOf([] { dng_matrix(0, 3); }), 100000);
  EXPECT_EQ(errorCodeOf([] { dng_matrix(3, 5); }), 100000);
  EXPECT_EQ(errorCodeOf([] { dng_vector(5); }), 100000);
  EXPECT_EQ(errorCodeOf([] { dng_matrix(4, 4); }), 0);
  const dng_matrix empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.Rows(), 0u);
  EXPECT_EQ(empty.Cols(), 0u);
  try {
    dng_matrix(7, 1);
  } catch (const dng_exception& e) {
    EXPECT_STREQ(e.what(), "dng_exception 100000: matrix or vector size out of range");
  }
}

TEST(DngMatrix, ShapesThatDoNotFitAreMatrixMathErrors) {
  const dng_matrix a(3, 3), b(2, 3);
  const dng_vector v(2);
  EXPECT_EQ(errorCodeOf([&] { (void)(a * b); }), 100007);
  EXPECT_EQ(errorCodeOf([&] { (void)(a * v); }), 100007);
  EXPECT_EQ(errorCodeOf([&] { (void)(a + b); }), 100007);
  EXPECT_EQ(errorCodeOf([&] { (void)(dng_matrix() * a); }), 100007);
  EXPECT_EQ(errorCodeOf([&] { (void)Invert(dng_matrix()); }), 100007);
  EXPECT_EQ(errorCodeOf([&] { dng_matrix_3by3 m(b); }), 100007);
  EXPECT_EQ(errorCodeOf([&] { dng_vector_3 x(v); }), 100007);
}

TEST(DngMatrix, ProductsSumsAndEntries) {
  const dng_matrix a = filled(2, 3, {1, 2, 3, 4, 5, 6});
  const dng_matrix b = filled(3, 2, {7, 8, 9, 10, 11, 12});
  const dng_matrix ab = a * b;
  EXPECT_EQ(ab, filled(2, 2, {58, 64, 139, 154}));
  const dng_vector r = a * dng_vector_3(1, 0, -1);
  ASSERT_EQ(r.Count(), 2u);
  EXPECT_EQ(r[0], -2.0);
  EXPECT_EQ(r[1], -2.0);
  EXPECT_EQ(2.0 * a + a, filled(2, 3, {3, 6, 9, 12, 15, 18}));
  EXPECT_EQ(Transpose(a), filled(3, 2, {1, 4, 2, 5, 3, 6}));
  EXPECT_EQ(a.MaxEntry(), 6.0);
  EXPECT_EQ(a.MinEntry(), 1.0);
  EXPECT_EQ(dng_vector_3(3, -1, 2).MaxEntry(), 3.0);
  EXPECT_EQ(dng_vector_3(3, -1, 2).AsDiagonal(), filled(3, 3, {3, 0, 0, 0, -1, 0, 0, 0, 2}));
  EXPECT_EQ(IdentityMatrix(2), filled(2, 2, {1, 0, 0, 1}));
}

TEST(DngMatrix, InverseOfEachSquareSize) {
  const dng_matrix cases[] = {
      filled(1, 1, {4}),
      filled(2, 2, {0, 2, 3, 1}),  // needs a row exchange
      filled(3, 3, {0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.1, 0.25, 0.6}),
      filled(4, 4, {2, 1, 0, 0, 1, 3, 1, 0, 0, 1, 4, 1, 0, 0, 1, 5}),
  };
  for (const dng_matrix& m : cases) {
    const dng_matrix inv = Invert(m);
    expectIdentity(m * inv, 1e-12);
    expectIdentity(inv * m, 1e-12);
  }
  EXPECT_DOUBLE_EQ(Determinant(cases[2]), 0.7 * (1.2 * 0.6 - 0.2 * 0.25) + 0.1 * (-0.4 * 0.6 + 0.2 * 0.1) -
                                              0.05 * (-0.4 * 0.25 + 1.2 * 0.1));
  EXPECT_NEAR(Determinant(cases[3]), 85.0, 1e-12);  // tridiagonal: 2, 5, 18, 85
}

TEST(DngMatrix, SingularMatricesAreMatrixMathErrors) {
  const dng_matrix rankTwo = filled(3, 3, {1, 2, 3, 2, 4, 6, 0, 1, 1});
  const dng_matrix tiny = filled(3, 3, {1e-4, 0, 0, 0, 1e-4, 0, 0, 0, 1e-3});  // det 1e-11
  const dng_matrix justAbove = filled(3, 3, {1e-4, 0, 0, 0, 1e-4, 0, 0, 0, 1.1e-2});
  EXPECT_EQ(errorCodeOf([&] { (void)Invert(rankTwo); }), 100007);
  EXPECT_EQ(errorCodeOf([&] { (void)Invert(tiny); }), 100007);
  EXPECT_EQ(errorCodeOf([&] { (void)Invert(justAbove); }), 0);
  EXPECT_EQ(errorCodeOf([&] { (void)Invert(filled(2, 2, {1, 2, 2, 4})); }), 100007);
}

TEST(DngMatrix, NonSquareInverses) {
  // Four camera channels to XYZ: the least-squares inverse undoes it from the left.
  const dng_matrix tall = filled(4, 3, {0.7, 0.1, 0.0, 0.2, 0.8, 0.1, 0.1, 0.6, 0.3, 0.0, 0.1, 0.9});
  expectIdentity(Invert(tall) * tall, 1e-12);
  // With a hint the extra dimension is reduced by the hint.
  const dng_matrix hint = filled(3, 4, {1, 0, 0, 0, 0, 0.5, 0.5, 0, 0, 0, 0, 1});
  const dng_matrix viaHint = Invert(tall, hint);
  expectIdentity(viaHint * tall, 1e-12);
  const dng_matrix expected = Invert(hint * tall) * hint;
  for (uint32_t i = 0; i < 3; ++i)
    for (uint32_t j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(viaHint[i][j], expected[i][j]);
  // A hint is not used on square matrices.
  const dng_matrix sq = filled(3, 3, {2, 0, 0, 0, 2, 0, 0, 0, 2});
  EXPECT_EQ(Invert(sq, hint), Invert(sq));
}
