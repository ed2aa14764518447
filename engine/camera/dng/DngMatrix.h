#pragma once
// Small dense matrices and vectors (1 to 4 rows and columns) in double precision, for the
// camera colour model: colour, forward and reduction matrices, neutrals and white points.
// Sizes outside 1..4 throw dng_error_matrix_size; shapes that do not fit together and singular
// matrices throw dng_error_matrix_math.
#include <cstdint>

#include "engine/camera/dng/DngException.h"

namespace xkral {

class dng_vector;

class dng_matrix {
public:
  static constexpr uint32_t kMaxSize = 4;

  /** The empty matrix: 0 rows, 0 columns. */
  dng_matrix() = default;
  /** A zero matrix of rows x cols; either count outside 1..4 throws dng_error_matrix_size. */
  dng_matrix(uint32_t rows, uint32_t cols);

  uint32_t Rows() const { return rows_; }
  uint32_t Cols() const { return cols_; }
  bool IsEmpty() const { return rows_ == 0 || cols_ == 0; }
  bool NotEmpty() const { return !IsEmpty(); }
  bool IsSquare() const { return rows_ == cols_; }

  double* operator[](uint32_t row) { return m_[row]; }
  const double* operator[](uint32_t row) const { return m_[row]; }

  void Clear();
  /** Becomes the n x n identity. */
  void SetIdentity(uint32_t n);

  double MaxEntry() const;
  double MinEntry() const;
  void Scale(double factor);

  bool operator==(const dng_matrix& other) const;
  bool operator!=(const dng_matrix& other) const { return !(*this == other); }

protected:
  uint32_t rows_ = 0;
  uint32_t cols_ = 0;
  double m_[kMaxSize][kMaxSize] = {};
};

class dng_matrix_3by3 : public dng_matrix {
public:
  dng_matrix_3by3();
  dng_matrix_3by3(double a00, double a01, double a02, double a10, double a11, double a12, double a20, double a21,
                  double a22);
  /** A 3 x 3 copy; any other shape throws dng_error_matrix_math. */
  explicit dng_matrix_3by3(const dng_matrix& m);
};

class dng_vector {
public:
  static constexpr uint32_t kMaxSize = 4;

  dng_vector() = default;
  /** A zero vector of count entries; a count outside 1..4 throws dng_error_matrix_size. */
  explicit dng_vector(uint32_t count);

  uint32_t Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  bool NotEmpty() const { return count_ != 0; }

  double& operator[](uint32_t i) { return v_[i]; }
  double operator[](uint32_t i) const { return v_[i]; }

  void Clear();
  double MaxEntry() const;
  double MinEntry() const;
  void Scale(double factor);
  /** The square diagonal matrix of the entries. */
  dng_matrix AsDiagonal() const;

  bool operator==(const dng_vector& other) const;
  bool operator!=(const dng_vector& other) const { return !(*this == other); }

protected:
  uint32_t count_ = 0;
  double v_[kMaxSize] = {};
};

class dng_vector_3 : public dng_vector {
public:
  dng_vector_3();
  dng_vector_3(double a0, double a1, double a2);
  /** A copy of a three-entry vector; any other count throws dng_error_matrix_math. */
  explicit dng_vector_3(const dng_vector& v);
};

dng_matrix operator*(const dng_matrix& a, const dng_matrix& b);
dng_vector operator*(const dng_matrix& a, const dng_vector& v);
dng_matrix operator*(double s, const dng_matrix& a);
dng_vector operator*(double s, const dng_vector& v);
dng_matrix operator+(const dng_matrix& a, const dng_matrix& b);
dng_vector operator+(const dng_vector& a, const dng_vector& b);

dng_matrix Transpose(const dng_matrix& a);
/** n x n identity. */
dng_matrix IdentityMatrix(uint32_t n);
/** Determinant of a square matrix; other shapes throw dng_error_matrix_math. */
double Determinant(const dng_matrix& a);

/** Inverse of a square matrix; a non-square matrix gets its least-squares (pseudo) inverse.
 *  A singular matrix (determinant below 1e-10 in magnitude) throws dng_error_matrix_math. */
dng_matrix Invert(const dng_matrix& a);
/** As Invert(a), but a non-square a whose shape is that of hint transposed is inverted as
 *  Invert(hint * a) * hint: the hint picks how the extra dimension is reduced. */
dng_matrix Invert(const dng_matrix& a, const dng_matrix& hint);

}  // namespace xkral
