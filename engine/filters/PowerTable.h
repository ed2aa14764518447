// engine/filters/PowerTable.h: x to a fixed power from a table.
//
// The table holds (k + 1) / size raised to the exponent for k in [0, size), so it covers
// (0, 1]; arguments below its first point go to the exact power, arguments above 1 through
// the reciprocal (x^e = 1 / (1/x)^e). Whole, zero, negative and non-finite exponents build
// no table and are always computed exactly.
#pragma once

#include <vector>

namespace xkral {

class PowerTable {
public:
  /** Builds the table in parallel; size and interpolation are the process-wide defaults
   *  (defaultLutSize(), defaultLutInterpolate()). */
  explicit PowerTable(float exponent);
  /** The same with an explicit size and interpolation switch (size 0: no table). */
  PowerTable(float exponent, unsigned long long size, bool interpolate);

  /** x to the power of the exponent; NaN stays NaN. Safe to call from several threads. */
  float evaluate(float x) const;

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
