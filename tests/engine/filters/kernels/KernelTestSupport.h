// Shared helpers of the filter kernel tests: deterministic random planes and images, and
// clamp-to-edge reads for the brute-force references.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/image/ImageData.h"

namespace kerneltest {

using Pixel = xkral::PixelRGB<float>;

inline std::vector<float> randomPlane(int32_t w, int32_t h, unsigned seed, float lo = 0.f, float hi = 1.f) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> p(std::size_t(w) * std::size_t(h));
  for (float& v : p) v = d(gen);
  return p;
}

inline std::vector<Pixel> randomImage(int32_t w, int32_t h, unsigned seed, float lo = 0.f, float hi = 1.f) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<Pixel> p(std::size_t(w) * std::size_t(h));
  for (Pixel& v : p) v = {d(gen), d(gen), d(gen)};
  return p;
}

inline int32_t clampi(int64_t v, int32_t n) { return int32_t(std::min<int64_t>(std::max<int64_t>(v, 0), n - 1)); }

/** The clamp-to-edge box mean of one channel at (x, y), in double. */
template <class Get>
double bruteBoxMean(int32_t w, int32_t h, int32_t x, int32_t y, int32_t r, const Get& get) {
  double s = 0.0;
  for (int64_t j = int64_t(y) - r; j <= int64_t(y) + r; ++j)
    for (int64_t i = int64_t(x) - r; i <= int64_t(x) + r; ++i) s += get(clampi(i, w), clampi(j, h));
  const double side = 2.0 * r + 1.0;
  return s / (side * side);
}

}  // namespace kerneltest
