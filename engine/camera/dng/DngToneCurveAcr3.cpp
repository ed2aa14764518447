#include "engine/camera/dng/DngToneCurveAcr3.h"

#include <algorithm>

namespace xkral {

namespace {

// The shape: a cubic spline with fixed end slopes through these points. The toe, the mid-tone
// lift and the shoulder are those of the usual medium-contrast rendering of linear camera
// data; the spline keeps the slope positive everywhere.
struct Knot {
  double x, y;
};
constexpr Knot kKnots[] = {
    {0.0, 0.0},        {0.0606, 0.1},  {0.18, 0.3881}, {0.2379, 0.5},    {0.5, 0.8049},
    {0.56527, 0.85},   {0.6555, 0.9},  {0.85, 0.97083}, {0.9, 0.9827},   {1.0, 1.0},
};
constexpr double kStartSlope = 0.7805;
constexpr double kEndSlope = 0.14;

constexpr int kIntervals = dng_tone_curve_acr3_default::kTableSize - 1;

}  // namespace

dng_tone_curve_acr3_default::dng_tone_curve_acr3_default() {
  dng_spline_solver spline;
  for (const Knot& k : kKnots) spline.Add(k.x, k.y);
  spline.SetEndSlopes(kStartSlope, kEndSlope);
  spline.Solve();

  forward_.resize(kTableSize);
  for (int i = 0; i < kTableSize; ++i) forward_[i] = static_cast<float>(spline.Evaluate(i / double(kIntervals)));
  forward_.front() = 0.f;
  forward_.back() = 1.f;

  // The inverse table inverts the interpolated forward table exactly at its own grid, so that
  // inverse then forward gives the value back up to the interpolation of the inverse.
  inverse_.resize(kTableSize);
  int j = 0;
  for (int i = 0; i < kTableSize; ++i) {
    const double y = i / double(kIntervals);
    while (j < kIntervals - 1 && forward_[j + 1] < y) ++j;
    const double y0 = forward_[j], y1 = forward_[j + 1];
    const double x = y1 > y0 ? (j + (y - y0) / (y1 - y0)) / kIntervals : j / double(kIntervals);
    inverse_[i] = static_cast<float>(std::clamp(x, 0.0, 1.0));
  }
}

double dng_tone_curve_acr3_default::lookup(const std::vector<float>& table, double x) {
  const float y = static_cast<float>(x) * static_cast<float>(kIntervals);
  int i = 0;
  if (y >= static_cast<float>(kIntervals - 1))
    i = kIntervals - 1;
  else if (y > 0.f)
    i = static_cast<int>(y);
  const float f = y - static_cast<float>(i);
  return (1.f - f) * table[i] + f * table[i + 1];
}

double dng_tone_curve_acr3_default::Evaluate(double x) const { return lookup(forward_, x); }

double dng_tone_curve_acr3_default::EvaluateInverse(double y) const { return lookup(inverse_, y); }

}  // namespace xkral
