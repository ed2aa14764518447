#pragma once
// What an enhancement should move in a picture, measured rather than compared pixel by pixel:
// the spread of its luminance, its mean saturation and its local contrast. Pictures are float
// RGB rows, three floats a pixel.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace testsupport {

// Rec.709, not the engine's Rec.601: the measures judge a picture as an sRGB screen shows
// it, whatever weights the rules under test use.
constexpr double kMeasureLumaR = 0.2126;
constexpr double kMeasureLumaG = 0.7152;
constexpr double kMeasureLumaB = 0.0722;

struct PictureMeasures {
  double lumaSpread = 0;     // 99th minus 1st percentile of luminance
  double lumaDeviation = 0;  // standard deviation of luminance
  double saturation = 0;     // mean (max - min) / max of the channels
  double localContrast = 0;  // mean |luminance - its 9 x 9 mean|, luminance of 3 x 3 means
};

inline PictureMeasures measurePicture(const float* rgb, int w, int h) {
  PictureMeasures m;
  const std::size_t n = std::size_t(w) * std::size_t(h);
  if (!rgb || n == 0) return m;
  std::vector<double> luma(n);
  double sum = 0, sumSq = 0, sat = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    luma[i] = kMeasureLumaR * r + kMeasureLumaG * g + kMeasureLumaB * b;
    sum += luma[i];
    sumSq += luma[i] * luma[i];
    const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
    if (hi > 1e-4) sat += (hi - lo) / hi;
  }
  const double mean = sum / double(n);
  m.lumaDeviation = std::sqrt(std::max(0.0, sumSq / double(n) - mean * mean));
  m.saturation = sat / double(n);

  // Local contrast from summed-area tables: the contrast of structures, so grain and
  // compression noise (which a denoise rightly removes) do not count.
  std::vector<double> table((std::size_t(w) + 1) * (std::size_t(h) + 1), 0.0);
  auto at = [&](int x, int y) -> double& { return table[std::size_t(y) * std::size_t(w + 1) + std::size_t(x)]; };
  auto fill = [&](const std::vector<double>& v) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        at(x + 1, y + 1) = v[std::size_t(y) * std::size_t(w) + std::size_t(x)] + at(x, y + 1) + at(x + 1, y) - at(x, y);
  };
  auto boxMean = [&](int x, int y, int r) {
    const int x0 = std::max(0, x - r), x1 = std::min(w, x + r + 1);
    const int y0 = std::max(0, y - r), y1 = std::min(h, y + r + 1);
    return (at(x1, y1) - at(x0, y1) - at(x1, y0) + at(x0, y0)) / double((x1 - x0) * (y1 - y0));
  };
  fill(luma);
  std::vector<double> smooth(n);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) smooth[std::size_t(y) * std::size_t(w) + std::size_t(x)] = boxMean(x, y, 1);
  fill(smooth);
  constexpr int kRadius = 4;
  double local = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      local += std::fabs(smooth[std::size_t(y) * std::size_t(w) + std::size_t(x)] - boxMean(x, y, kRadius));
  m.localContrast = local / double(n);

  std::sort(luma.begin(), luma.end());
  m.lumaSpread = luma[n * 99 / 100] - luma[n / 100];
  return m;
}

}  // namespace testsupport
