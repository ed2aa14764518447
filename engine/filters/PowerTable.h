// engine/filters/PowerTable.h: x to a fixed power from a table.
//
// The table holds (k + 1) / size raised to the exponent for k in [0, size), so it covers
// (0, 1]; arguments below its first point go to the exact power, arguments above 1 through
// the reciprocal (x^e = 1 / (1/x)^e). Whole, zero, negative and non-finite exponents build
// no table and are always computed exactly.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace xkral {

class PowerTable {
public:
  /** Builds the table in parallel; size and interpolation are the process-wide defaults
   *  (defaultLutSize(), defaultLutInterpolate()). */
  explicit PowerTable(float exponent);
  /** The same with an explicit size and interpolation switch (size 0: no table). */
  PowerTable(float exponent, unsigned long long size, bool interpolate);

  /** x to the power of the exponent; NaN stays NaN. Safe to call from several threads.
   *  Inline: it runs once or more per pixel inside the callers' pixel loops. */
  float evaluate(float x) const {
    if (table_.empty() || std::isnan(x) || x < step_) return std::pow(x, exponent_);
    if (x > 1.f) return 1.f / evaluate(1.f / x);
    const float t = x / step_;
    const auto i = static_cast<std::size_t>(t);  // t in [1, size] here
    const float f = t - static_cast<float>(i);
    // With a size that is not a power of two, 1 / step may round just above the size.
    if (i >= table_.size()) return table_.back();
    if (interpolate_ && f != 0.f) return table_[i - 1] + (table_[i] - table_[i - 1]) * f;
    return table_[i - 1];
  }

  bool interpolate() const { return interpolate_; }
  float exponent() const { return exponent_; }
  float step() const { return step_; }
  const std::vector<float>& table() const { return table_; }

private:
  bool interpolate_;
  float exponent_;
  float step_;
  std::vector<float> table_;
};

}  // namespace xkral
