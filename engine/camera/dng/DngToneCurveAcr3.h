#pragma once
// The default camera tone curve: a smooth, monotone S-shaped curve from 0 to 1 with a short
// toe (slope about 0.78 at black), its steepest part near 0.1 and a long shoulder (slope
// about 0.14 at white), through 0.18 -> 0.3881 and 0.5 -> 0.8049. Evaluated, like its
// inverse, by linear interpolation in a 1025-entry table.
#include <vector>

#include "engine/camera/dng/Dng1dFunction.h"

namespace xkral {

class dng_tone_curve_acr3_default : public dng_1d_function {
public:
  static constexpr int kTableSize = 1025;

  dng_tone_curve_acr3_default();
  double Evaluate(double x) const override;
  double EvaluateInverse(double y) const override;

  const std::vector<float>& Table() const { return forward_; }
  const std::vector<float>& InverseTable() const { return inverse_; }

private:
  static double lookup(const std::vector<float>& table, double x);
  std::vector<float> forward_;
  std::vector<float> inverse_;
};

}  // namespace xkral
