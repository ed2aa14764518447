#include "engine/camera/dng/Dng1dFunction.h"

#include <algorithm>
#include <cmath>

namespace xkral {

double dng_1d_function::EvaluateInverse(double y) const {
  constexpr int kMaxSteps = 30;
  constexpr double kSettled = 1e-10;
  double x0 = 0.0, y0 = Evaluate(x0);
  double x1 = 1.0, y1 = Evaluate(x1);
  for (int step = 0; step < kMaxSteps; ++step) {
    if (std::fabs(y1 - y0) < kSettled) break;
    const double x2 = std::clamp(x1 + (y - y1) * (x1 - x0) / (y1 - y0), 0.0, 1.0);
    const double y2 = Evaluate(x2);
    x0 = x1, y0 = y1;
    x1 = x2, y1 = y2;
  }
  return x1;
}

const dng_1d_function& dng_1d_identity::Get() {
  static const dng_1d_identity identity;
  return identity;
}

// --- exposure tone ---

dng_function_exposure_tone::dng_function_exposure_tone(double exposure) : isIdentity_(!(exposure < 0.0)) {
  if (isIdentity_) return;
  slope_ = std::pow(2.0, exposure);
  a_ = 16.0 / 9.0 * (1.0 - slope_);
  b_ = slope_ - 0.5 * a_;
  c_ = 1.0 - a_ - b_;
}

double dng_function_exposure_tone::Evaluate(double x) const {
  if (isIdentity_) return x;
  if (x <= 0.25) return x * slope_;
  return (a_ * x + b_) * x + c_;
}

// --- chain ---

double dng_1d_concatenate::Evaluate(double x) const {
  return function2_.Evaluate(std::clamp(function1_.Evaluate(x), 0.0, 1.0));
}

double dng_1d_concatenate::EvaluateInverse(double y) const {
  return function1_.EvaluateInverse(function2_.EvaluateInverse(y));
}

// --- sRGB ---

double dng_function_GammaEncode_sRGB::Evaluate(double x) const {
  if (x <= 0.0031308) return x * 12.92;
  return 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

double dng_function_GammaEncode_sRGB::EvaluateInverse(double y) const {
  if (y <= 0.0031308 * 12.92) return y / 12.92;
  return std::pow((y + 0.055) / 1.055, 2.4);
}

// --- table ---

void dng_1d_table::Initialize(const dng_1d_function& function) {
  table_.assign(kTableDivisions + 2, 0.f);
  for (uint32_t i = 0; i <= kTableDivisions; ++i)
    table_[i] = static_cast<float>(function.Evaluate(i * (1.0 / kTableDivisions)));
  table_[kTableDivisions + 1] = table_[kTableDivisions];
}

float dng_1d_table::Interpolate(float x) const {
  if (table_.empty()) return 0.f;
  const float y = static_cast<float>(kTableDivisions) * x;
  // The index stays in the table for any argument (NaN included); inside 0..1 + 1/4096 this is
  // the plain integer part.
  int i = 0;
  if (y >= static_cast<float>(kTableDivisions))
    i = static_cast<int>(kTableDivisions);
  else if (y > 0.f)
    i = static_cast<int>(y);
  const float f = y - static_cast<float>(i);
  return (1.f - f) * table_[i] + f * table_[i + 1];
}

// --- spline ---

void dng_spline_solver::Reset() {
  X_.clear();
  Y_.clear();
  S_.clear();
  fixedEnds_ = false;
}

void dng_spline_solver::Add(double x, double y) {
  X_.push_back(x);
  Y_.push_back(y);
}

void dng_spline_solver::SetEndSlopes(double startSlope, double endSlope) {
  fixedEnds_ = true;
  startSlope_ = startSlope;
  endSlope_ = endSlope;
}

void dng_spline_solver::Solve() {
  const size_t n = X_.size();
  S_.assign(n, 0.0);
  if (n < 3 && !(fixedEnds_ && n == 2)) return;
  for (size_t i = 0; i + 1 < n; ++i)
    if (!(X_[i + 1] > X_[i])) return;  // inputs not increasing: stay piecewise linear
  // Tridiagonal system for the second derivatives (Thomas algorithm).
  std::vector<double> lower(n, 0.0), diag(n, 1.0), upper(n, 0.0), rhs(n, 0.0);
  auto h = [&](size_t i) { return X_[i + 1] - X_[i]; };
  auto secant = [&](size_t i) { return (Y_[i + 1] - Y_[i]) / h(i); };
  if (fixedEnds_) {
    diag[0] = 2.0 * h(0);
    upper[0] = h(0);
    rhs[0] = 6.0 * (secant(0) - startSlope_);
    lower[n - 1] = h(n - 2);
    diag[n - 1] = 2.0 * h(n - 2);
    rhs[n - 1] = 6.0 * (endSlope_ - secant(n - 2));
  }
  for (size_t i = 1; i + 1 < n; ++i) {
    lower[i] = h(i - 1);
    diag[i] = 2.0 * (h(i - 1) + h(i));
    upper[i] = h(i);
    rhs[i] = 6.0 * (secant(i) - secant(i - 1));
  }
  for (size_t i = 1; i < n; ++i) {
    const double m = lower[i] / diag[i - 1];
    diag[i] -= m * upper[i - 1];
    rhs[i] -= m * rhs[i - 1];
  }
  S_[n - 1] = rhs[n - 1] / diag[n - 1];
  for (size_t i = n - 1; i-- > 0;) S_[i] = (rhs[i] - upper[i] * S_[i + 1]) / diag[i];
}

double dng_spline_solver::Evaluate(double x) const {
  const size_t n = X_.size();
  if (n == 0) return 0.0;
  if (n == 1 || x <= X_[0]) return Y_[0];
  if (x >= X_[n - 1]) return Y_[n - 1];
  const size_t j = static_cast<size_t>(std::upper_bound(X_.begin(), X_.end(), x) - X_.begin()) - 1;
  const double h = X_[j + 1] - X_[j];
  const double a = (X_[j + 1] - x) / h;
  const double b = (x - X_[j]) / h;
  double y = a * Y_[j] + b * Y_[j + 1];
  if (S_.size() == n) y += ((a * a * a - a) * S_[j] + (b * b * b - b) * S_[j + 1]) * h * h / 6.0;
  return y;
}

}  // namespace xkral
