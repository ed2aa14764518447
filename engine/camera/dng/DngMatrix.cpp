#include "engine/camera/dng/DngMatrix.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace xkral {

namespace {
// Below this a 3 x 3 (or any square) determinant counts as singular.
constexpr double kSingularDeterminant = 1e-10;

void checkSize(uint32_t n) {
  if (n < 1 || n > dng_matrix::kMaxSize) ThrowMatrixSize();
}
}  // namespace

// --- dng_matrix ---

dng_matrix::dng_matrix(uint32_t rows, uint32_t cols) {
  checkSize(rows);
  checkSize(cols);
  rows_ = rows;
  cols_ = cols;
}

void dng_matrix::Clear() { *this = dng_matrix(); }

void dng_matrix::SetIdentity(uint32_t n) {
  *this = dng_matrix(n, n);
  for (uint32_t i = 0; i < n; ++i) m_[i][i] = 1.0;
}

double dng_matrix::MaxEntry() const {
  if (IsEmpty()) return 0.0;
  double r = m_[0][0];
  for (uint32_t i = 0; i < rows_; ++i)
    for (uint32_t j = 0; j < cols_; ++j) r = std::max(r, m_[i][j]);
  return r;
}

double dng_matrix::MinEntry() const {
  if (IsEmpty()) return 0.0;
  double r = m_[0][0];
  for (uint32_t i = 0; i < rows_; ++i)
    for (uint32_t j = 0; j < cols_; ++j) r = std::min(r, m_[i][j]);
  return r;
}

void dng_matrix::Scale(double factor) {
  for (uint32_t i = 0; i < rows_; ++i)
    for (uint32_t j = 0; j < cols_; ++j) m_[i][j] *= factor;
}

bool dng_matrix::operator==(const dng_matrix& other) const {
  if (rows_ != other.rows_ || cols_ != other.cols_) return false;
  for (uint32_t i = 0; i < rows_; ++i)
    for (uint32_t j = 0; j < cols_; ++j)
      if (m_[i][j] != other.m_[i][j]) return false;
  return true;
}

dng_matrix_3by3::dng_matrix_3by3() : dng_matrix(3, 3) {}

dng_matrix_3by3::dng_matrix_3by3(double a00, double a01, double a02, double a10, double a11, double a12,
                                 double a20, double a21, double a22)
    : dng_matrix(3, 3) {
  m_[0][0] = a00, m_[0][1] = a01, m_[0][2] = a02;
  m_[1][0] = a10, m_[1][1] = a11, m_[1][2] = a12;
  m_[2][0] = a20, m_[2][1] = a21, m_[2][2] = a22;
}

dng_matrix_3by3::dng_matrix_3by3(const dng_matrix& m) : dng_matrix(m) {
  if (Rows() != 3 || Cols() != 3) ThrowMatrixMath();
}

// --- dng_vector ---

dng_vector::dng_vector(uint32_t count) {
  checkSize(count);
  count_ = count;
}

void dng_vector::Clear() { *this = dng_vector(); }

double dng_vector::MaxEntry() const {
  if (IsEmpty()) return 0.0;
  return *std::max_element(v_, v_ + count_);
}

double dng_vector::MinEntry() const {
  if (IsEmpty()) return 0.0;
  return *std::min_element(v_, v_ + count_);
}

void dng_vector::Scale(double factor) {
  for (uint32_t i = 0; i < count_; ++i) v_[i] *= factor;
}

dng_matrix dng_vector::AsDiagonal() const {
  dng_matrix d(count_, count_);  // an empty vector throws: there is no 0 x 0 diagonal
  for (uint32_t i = 0; i < count_; ++i) d[i][i] = v_[i];
  return d;
}

bool dng_vector::operator==(const dng_vector& other) const {
  if (count_ != other.count_) return false;
  return std::equal(v_, v_ + count_, other.v_);
}

dng_vector_3::dng_vector_3() : dng_vector(3) {}

dng_vector_3::dng_vector_3(double a0, double a1, double a2) : dng_vector(3) {
  v_[0] = a0, v_[1] = a1, v_[2] = a2;
}

dng_vector_3::dng_vector_3(const dng_vector& v) : dng_vector(v) {
  if (Count() != 3) ThrowMatrixMath();
}

// --- arithmetic ---

dng_matrix operator*(const dng_matrix& a, const dng_matrix& b) {
  if (a.IsEmpty() || b.IsEmpty() || a.Cols() != b.Rows()) ThrowMatrixMath();
  dng_matrix r(a.Rows(), b.Cols());
  for (uint32_t i = 0; i < a.Rows(); ++i)
    for (uint32_t j = 0; j < b.Cols(); ++j) {
      double s = 0.0;
      for (uint32_t k = 0; k < a.Cols(); ++k) s += a[i][k] * b[k][j];
      r[i][j] = s;
    }
  return r;
}

dng_vector operator*(const dng_matrix& a, const dng_vector& v) {
  if (a.IsEmpty() || v.IsEmpty() || a.Cols() != v.Count()) ThrowMatrixMath();
  dng_vector r(a.Rows());
  for (uint32_t i = 0; i < a.Rows(); ++i) {
    double s = 0.0;
    for (uint32_t k = 0; k < a.Cols(); ++k) s += a[i][k] * v[k];
    r[i] = s;
  }
  return r;
}

dng_matrix operator*(double s, const dng_matrix& a) {
  dng_matrix r(a);
  r.Scale(s);
  return r;
}

dng_vector operator*(double s, const dng_vector& v) {
  dng_vector r(v);
  r.Scale(s);
  return r;
}

dng_matrix operator+(const dng_matrix& a, const dng_matrix& b) {
  if (a.Rows() != b.Rows() || a.Cols() != b.Cols()) ThrowMatrixMath();
  dng_matrix r(a);
  for (uint32_t i = 0; i < a.Rows(); ++i)
    for (uint32_t j = 0; j < a.Cols(); ++j) r[i][j] += b[i][j];
  return r;
}

dng_vector operator+(const dng_vector& a, const dng_vector& b) {
  if (a.Count() != b.Count()) ThrowMatrixMath();
  dng_vector r(a);
  for (uint32_t i = 0; i < a.Count(); ++i) r[i] += b[i];
  return r;
}

dng_matrix Transpose(const dng_matrix& a) {
  if (a.IsEmpty()) return dng_matrix();
  dng_matrix r(a.Cols(), a.Rows());
  for (uint32_t i = 0; i < a.Rows(); ++i)
    for (uint32_t j = 0; j < a.Cols(); ++j) r[j][i] = a[i][j];
  return r;
}

dng_matrix IdentityMatrix(uint32_t n) {
  dng_matrix r;
  r.SetIdentity(n);
  return r;
}

namespace {

double det3(const dng_matrix& a) {
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

// Gauss-Jordan elimination with partial pivoting on [a | I]; also gives the determinant.
dng_matrix gaussJordan(const dng_matrix& a, double* determinant) {
  const uint32_t n = a.Rows();
  double w[4][8] = {};
  for (uint32_t i = 0; i < n; ++i) {
    for (uint32_t j = 0; j < n; ++j) w[i][j] = a[i][j];
    w[i][n + i] = 1.0;
  }
  double det = 1.0;
  for (uint32_t c = 0; c < n; ++c) {
    uint32_t p = c;
    for (uint32_t r = c + 1; r < n; ++r)
      if (std::fabs(w[r][c]) > std::fabs(w[p][c])) p = r;
    if (w[p][c] == 0.0) {
      det = 0.0;
      break;
    }
    if (p != c) {
      for (uint32_t j = 0; j < 2 * n; ++j) std::swap(w[p][j], w[c][j]);
      det = -det;
    }
    const double pivot = w[c][c];
    det *= pivot;
    for (uint32_t j = 0; j < 2 * n; ++j) w[c][j] /= pivot;
    for (uint32_t r = 0; r < n; ++r) {
      if (r == c || w[r][c] == 0.0) continue;
      const double f = w[r][c];
      for (uint32_t j = 0; j < 2 * n; ++j) w[r][j] -= f * w[c][j];
    }
  }
  *determinant = det;
  dng_matrix r(n, n);
  if (det != 0.0)
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t j = 0; j < n; ++j) r[i][j] = w[i][n + j];
  return r;
}

dng_matrix invertSquare(const dng_matrix& a) {
  const uint32_t n = a.Rows();
  if (n == 3) {
    const double det = det3(a);
    if (!(std::fabs(det) >= kSingularDeterminant)) ThrowMatrixMath();  // NaN is singular too
    dng_matrix r(3, 3);
    r[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) / det;
    r[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) / det;
    r[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) / det;
    r[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) / det;
    r[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) / det;
    r[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) / det;
    r[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) / det;
    r[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) / det;
    r[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) / det;
    return r;
  }
  double det = 0.0;
  dng_matrix r = gaussJordan(a, &det);
  if (!(std::fabs(det) >= kSingularDeterminant)) ThrowMatrixMath();
  return r;
}

}  // namespace

double Determinant(const dng_matrix& a) {
  if (a.IsEmpty() || !a.IsSquare()) ThrowMatrixMath();
  if (a.Rows() == 3) return det3(a);
  double det = 0.0;
  gaussJordan(a, &det);
  return det;
}

dng_matrix Invert(const dng_matrix& a) {
  if (a.IsEmpty()) ThrowMatrixMath();
  if (a.IsSquare()) return invertSquare(a);
  // Least squares: (At A)^-1 At for tall matrices, At (A At)^-1 for wide ones.
  const dng_matrix t = Transpose(a);
  if (a.Rows() > a.Cols()) return invertSquare(t * a) * t;
  return t * invertSquare(a * t);
}

dng_matrix Invert(const dng_matrix& a, const dng_matrix& hint) {
  if (a.IsSquare() || hint.IsEmpty() || a.Rows() != hint.Cols() || a.Cols() != hint.Rows()) return Invert(a);
  return Invert(hint * a) * hint;
}

}  // namespace xkral
