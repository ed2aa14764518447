#pragma once
// How far apart two pictures (or two runs of floats) are: the largest channel difference. A
// NaN difference, or pictures of different sizes, counts as infinitely far, so that a bound
// on the difference fails rather than passing over the damage.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "engine/image/ImageData.h"

namespace testsupport {

inline float maxDifference(const float* a, const float* b, std::size_t count) {
  float worst = 0.f;
  for (std::size_t i = 0; i < count; ++i) {
    const float d = std::fabs(a[i] - b[i]);
    if (std::isnan(d)) return std::numeric_limits<float>::infinity();
    worst = std::max(worst, d);
  }
  return worst;
}

inline float maxDifference(const std::vector<float>& a, const std::vector<float>& b) {
  if (a.size() != b.size()) return std::numeric_limits<float>::infinity();
  return maxDifference(a.data(), b.data(), a.size());
}

inline float maxDifference(const xkral::ImageRGB& a, const xkral::ImageRGB& b) {
  if (!xkral::sameSize(a.size(), b.size())) return std::numeric_limits<float>::infinity();
  return maxDifference(reinterpret_cast<const float*>(a.data), reinterpret_cast<const float*>(b.data),
                       3 * std::size_t(a.pixelCount()));
}

}  // namespace testsupport
