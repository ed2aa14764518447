// engine/filters/Gaussian.cpp: separable Gaussian blur with the edge repeated.
#include "engine/filters/Gaussian.h"

#include <algorithm>
#include <cmath>

#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

// Largest kernel half-width taken; far beyond any size the engine asks for.
constexpr int32_t kMaxHalf = 4096;

// Only the two specialisations below have a body. A further pixel type needs its own scaled and
// addTo before blur can use it.
template <class T>
T scaled(const T& v, float w);
template <>
float scaled(const float& v, float w) {
  return v * w;
}
template <>
PixelRGB<float> scaled(const PixelRGB<float>& v, float w) {
  return {v.r * w, v.g * w, v.b * w};
}
inline void addTo(float& a, const float& b) { a += b; }
inline void addTo(PixelRGB<float>& a, const PixelRGB<float>& b) {
  a.r += b.r;
  a.g += b.g;
  a.b += b.b;
}

template <class T>
void blur(T* dst, const T* src, int32_t width, int32_t height, float s) {
  // Missing buffers or an empty size return quietly and leave dst untouched.
  if (!dst || !src || width <= 0 || height <= 0) return;
  const std::vector<float> kernel = gaussianKernel(s);
  const int32_t half = int32_t(kernel.size() / 2);
  const std::size_t n = std::size_t(width) * std::size_t(height);
  // The row pass writes only here and must finish before the column pass starts on dst; that is
  // what lets dst be src.
  std::vector<T> horizontal(n);

  // Rows: each output row reads one padded copy of its source row.
  parallelFor(height, [&](std::int64_t y) {
    std::vector<T> padded(std::size_t(width) + 2 * std::size_t(half));
    const T* in = src + y * width;
    // With width 5 and half 2 the nine entries read source columns 0 0 0 1 2 3 4 4 4, so the sums
    // below need no edge test.
    for (int32_t i = 0; i < int32_t(padded.size()); ++i) padded[std::size_t(i)] = in[std::clamp(i - half, 0, width - 1)];
    T* out = horizontal.data() + y * width;
    for (int32_t x = 0; x < width; ++x) {
      T sum = scaled(padded[std::size_t(x)], kernel[0]);
      // Tap k reads padded[x + k], which puts the centre tap, k = half, on source column x.
      for (int32_t k = 1; k < int32_t(kernel.size()); ++k) addTo(sum, scaled(padded[std::size_t(x + k)], kernel[std::size_t(k)]));
      out[x] = sum;
    }
  });
  // Columns, row by row: output row y sums the rows around it, clamped to the image.
  parallelFor(height, [&](std::int64_t y) {
    T* out = dst + y * width;
    const T* first = horizontal.data() + std::ptrdiff_t(std::clamp<int64_t>(y - half, 0, height - 1)) * width;
    // Tap 0 assigns rather than adds, so old contents of dst never enter the sum.
    for (int32_t x = 0; x < width; ++x) out[x] = scaled(first[x], kernel[0]);
    for (int32_t k = 1; k < int32_t(kernel.size()); ++k) {
      const T* row = horizontal.data() + std::ptrdiff_t(std::clamp<int64_t>(y - half + k, 0, height - 1)) * width;
      const float w = kernel[std::size_t(k)];
      for (int32_t x = 0; x < width; ++x) addTo(out[x], scaled(row[x], w));
    }
  });
}

}  // namespace

std::vector<float> gaussianKernel(float s) {
  // NaN fails s == s and counts as size 0, as do negative sizes.
  const float size = s == s ? std::max(s, 0.f) : 0.f;
  // The min comes before the cast so that a huge or infinite size still fits an int32_t. Size 2.3
  // gives half 3, hence 7 taps.
  const int32_t half = std::clamp(int32_t(std::ceil(std::min(size, float(kMaxHalf)))), 1, kMaxHalf);
  // The floor keeps the division below defined at size 0; the side weights then underflow to 0 and
  // the blur copies the image.
  const double sigma = std::max(0.26013004 * double(size), 1e-3);
  std::vector<float> kernel(std::size_t(2 * half + 1));
  double sum = 0.0;
  for (int32_t i = -half; i <= half; ++i) {
    const double w = std::exp(-0.5 * double(i) * i / (sigma * sigma));
    kernel[std::size_t(i + half)] = float(w);
    sum += w;
  }
  // Dividing by the sum keeps a flat area at its value, up to rounding.
  for (float& w : kernel) w = float(w / sum);
  return kernel;
}

void gaussianBlurPlane(float* destination, const float* source, int32_t width, int32_t height, float s) {
  blur(destination, source, width, height, s);
}

// Rows are taken as tightly packed: both buffers hold width × height pixels with no padding
// between rows.
void gaussianBlurRgb(PixelRGB<float>* destination, const PixelRGB<float>* source, int32_t width, int32_t height,
                     float s) {
  blur(destination, source, width, height, s);
}

}  // namespace xkral
