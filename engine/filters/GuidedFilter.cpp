// engine/filters/GuidedFilter.cpp: plane, RGB and fast self-guided filters.
#include "engine/filters/GuidedFilter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/filters/AreaResample.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

int32_t wholeRadius(float radius) { return guidedWindowRadius(radius); }

inline void coefficients(float m, float q, float e2, float& a, float& b) { guidedCoefficients(m, q, e2, a, b); }

// A scratch buffer left unwritten: every pass writes all of it before it is read, and the
// first touch of its pages then happens in the parallel passes rather than in a serial fill.
template <class T>
std::unique_ptr<T[]> scratch(std::int64_t n) {
  return std::unique_ptr<T[]>(new T[static_cast<std::size_t>(n)]);
}

template <class Body>
void forPixels(std::int64_t n, const Body& body) {
  parallelForRange(n, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t i = begin; i < end; ++i) body(i);
  });
}

float scaleFactor(int32_t small, int32_t full) {
  // A side of one pixel has nothing to interpolate along it: every sample takes index 0.
  if (full <= 1) return 0.f;
  return static_cast<float>(double(small - 1) / double(full - 1));
}

// Where one full-size coordinate samples the small plane: two neighbours and the fraction.
struct Tap {
  int32_t i0;
  int32_t i1;
  float f;
};

Tap tapAt(float u, int32_t n) {
  const float top = static_cast<float>(n - 1);
  u = u > 0.f ? (u < top ? u : top) : 0.f;
  const auto i0 = static_cast<int32_t>(u);  // u >= 0, so this is the floor
  return {i0, i0 + 1 < n ? i0 + 1 : i0, u - static_cast<float>(i0)};
}

}  // namespace

void guidedCoefficientsPlane(const float* input, int32_t width, int32_t height, float radius, float e2, float* meanA,
                             float* meanB) {
  if (!input || !meanA || !meanB || width <= 0 || height <= 0) return;
  const int32_t r = wholeRadius(radius);
  const std::int64_t n = std::int64_t(width) * height;
  const auto t = scratch<float>(n);
  auto view = [&](const float* p) { return PlaneView{width, height, const_cast<float*>(p)}; };
  float* T = t.get();

  boxMeanPlane(view(T), view(input), r);
  // meanB holds the squares, then a; meanA their window mean, then the mean of a.
  forPixels(n, [&](std::int64_t i) { meanB[i] = input[i] * input[i]; });
  boxMeanPlane(view(meanA), view(meanB), r);
  forPixels(n, [&](std::int64_t i) {
    float a, b;
    coefficients(T[i], meanA[i], e2, a, b);
    meanB[i] = a;
    T[i] = b;
  });
  boxMeanPlane(view(meanA), view(meanB), r);
  boxMeanPlane(view(meanB), view(T), r);
}

namespace {

void coefficientsRgbWith(const PixelRGB<float>* input, int32_t width, int32_t height, float radius, float e2,
                         PixelRGB<float>* meanA, PixelRGB<float>* meanB, PixelRGB<float>* T) {
  const int32_t r = wholeRadius(radius);
  const std::int64_t n = std::int64_t(width) * height;
  auto view = [&](const PixelRGB<float>* p) { return RgbView{width, height, const_cast<PixelRGB<float>*>(p)}; };

  boxMeanRgb(view(T), view(input), r);
  forPixels(n, [&](std::int64_t i) {
    const PixelRGB<float> p = input[i];
    meanB[i] = {p.r * p.r, p.g * p.g, p.b * p.b};
  });
  boxMeanRgb(view(meanA), view(meanB), r);
  forPixels(n, [&](std::int64_t i) {
    PixelRGB<float> a, b;
    coefficients(T[i].r, meanA[i].r, e2, a.r, b.r);
    coefficients(T[i].g, meanA[i].g, e2, a.g, b.g);
    coefficients(T[i].b, meanA[i].b, e2, a.b, b.b);
    meanB[i] = a;
    T[i] = b;
  });
  boxMeanRgb(view(meanA), view(meanB), r);
  boxMeanRgb(view(meanB), view(T), r);
}

}  // namespace

void guidedCoefficientsRgb(const PixelRGB<float>* input, int32_t width, int32_t height, float radius, float e2,
                           PixelRGB<float>* meanA, PixelRGB<float>* meanB) {
  if (!input || !meanA || !meanB || width <= 0 || height <= 0) return;
  const auto t = scratch<PixelRGB<float>>(std::int64_t(width) * height);
  coefficientsRgbWith(input, width, height, radius, e2, meanA, meanB, t.get());
}

void guidedFilterPlane(const float* input, float* output, int32_t width, int32_t height, float radius, float eps) {
  if (!input || !output || width <= 0 || height <= 0) return;
  const std::int64_t n = std::int64_t(width) * height;
  const auto a = scratch<float>(n), b = scratch<float>(n);
  guidedCoefficientsPlane(input, width, height, radius, eps * eps, a.get(), b.get());
  const float* A = a.get();
  const float* B = b.get();
  parallelFor(height, [&](std::int64_t y) {
    const std::int64_t first = y * width;
    for (std::int64_t i = first; i < first + width; ++i) output[i] = A[i] * input[i] + B[i];
  });
}

void guidedFilterRGB(const PixelRGB<float>* input, PixelRGB<float>* output, int32_t width, int32_t height,
                     float radius, float eps) {
  GuidedRgbWorkspace workspace;
  guidedFilterRGB(input, output, width, height, radius, eps, workspace);
}

namespace {

// One channel of boxMeanRGB over columns [x0, x1): the same sums in the same order as one of
// its lanes, so the mean of a channel is bit for bit the one the RGB kernel gives.
void boxMeanChannel(float* dst, const float* src, int32_t width, int32_t height, int32_t x0, int32_t x1, int32_t radius) {
  x0 = std::max(x0, 0);
  x1 = std::min(x1, width);
  if (x0 >= x1 || height <= 0) return;
  const int64_t r = std::clamp(radius, 0, kMaxBoxMeanRadius);
  auto clampIndex = [](int64_t i, int32_t n) { return int32_t(std::min<int64_t>(std::max<int64_t>(i, 0), n - 1)); };
  const int64_t base = x0 - r;
  const auto count = static_cast<std::size_t>(int64_t(x1 - x0) + 2 * r);
  std::vector<int32_t> column(count);
  for (std::size_t j = 0; j < count; ++j) column[j] = clampIndex(base + int64_t(j), width);
  auto srcRow = [&](int64_t y) { return src + std::ptrdiff_t(clampIndex(y, height)) * width; };
  std::vector<float> line(count);
  for (std::size_t j = 0; j < count; ++j) {
    if (j > 0 && column[j] == column[j - 1]) {
      line[j] = line[j - 1];
      continue;
    }
    float s = 0.f;
    for (int64_t k = -r; k <= r; ++k) s = s + srcRow(k)[column[j]];
    line[j] = s;
  }
  const int64_t side = 2 * r + 1;
  const float weight = static_cast<float>(1.0 / double(side * side));
  const auto window = static_cast<std::size_t>(side);
  for (int32_t y = 0; y < height; ++y) {
    float* out = dst + std::ptrdiff_t(y) * width;
    float w = 0.f;
    for (std::size_t j = 0; j < window; ++j) w = w + line[j];
    out[x0] = w * weight;
    for (int32_t x = x0 + 1; x < x1; ++x) {
      const auto j = static_cast<std::size_t>(x - x0);
      w = (w - line[j - 1]) + line[j - 1 + window];
      out[x] = w * weight;
    }
    if (y + 1 == height) break;
    const float* enter = srcRow(int64_t(y) + r + 1);
    const float* leave = srcRow(int64_t(y) - r);
    for (std::size_t j = 0; j < count; ++j) line[j] = (line[j] - leave[column[j]]) + enter[column[j]];
  }
}

// The whole plane in boxMeanRgb's column strips.
void boxMeanChannelStrips(float* dst, const float* src, int32_t width, int32_t height, int32_t radius) {
  parallelForFixed<kBoxMeanStrips>([&](std::int64_t k) {
    const ColumnStrip strip = columnStrip(width, int32_t(k));
    boxMeanChannel(dst, src, width, height, strip.first, strip.end, radius);
  });
}

}  // namespace

void guidedFilterRGB(const PixelRGB<float>* input, PixelRGB<float>* output, int32_t width, int32_t height,
                     float radius, float eps, GuidedRgbWorkspace& workspace) {
  if (!input || !output || width <= 0 || height <= 0) return;
  const std::int64_t n = std::int64_t(width) * height;
  if (workspace.pixels != n) {
    workspace.planes = scratch<float>(4 * n);
    workspace.pixels = n;
  }
  float* I = workspace.planes.get();
  float* T = I + n;
  float* meanA = I + 2 * n;
  float* meanB = I + 3 * n;
  const int32_t r = wholeRadius(radius);
  const float e2 = eps * eps;
  const float* in = reinterpret_cast<const float*>(input);
  float* out = reinterpret_cast<float*>(output);
  for (int c = 0; c < 3; ++c) {
    // Each channel is read into its plane before any of it is written, so output may be input.
    forPixels(n, [&](std::int64_t i) { I[i] = in[3 * i + c]; });
    boxMeanChannelStrips(T, I, width, height, r);
    forPixels(n, [&](std::int64_t i) { meanB[i] = I[i] * I[i]; });
    boxMeanChannelStrips(meanA, meanB, width, height, r);
    forPixels(n, [&](std::int64_t i) {
      float a, b;
      coefficients(T[i], meanA[i], e2, a, b);
      meanB[i] = a;
      T[i] = b;
    });
    boxMeanChannelStrips(meanA, meanB, width, height, r);
    boxMeanChannelStrips(meanB, T, width, height, r);
    forPixels(n, [&](std::int64_t i) { out[3 * i + c] = meanA[i] * I[i] + meanB[i]; });
  }
}

void fastGuidedFilter(const float* input, float* output, int32_t width, int32_t height, float radius, float eps) {
  if (!input || !output || width <= 0 || height <= 0) return;
  const int32_t w = std::max(1, width / 4);
  const int32_t h = std::max(1, height / 4);
  const std::vector<float> small = downsampleAreaPlane(input, width, height, w, h);
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  std::vector<float> a(n, 0.f), b(n, 0.f);
  guidedCoefficientsPlane(small.data(), w, h, static_cast<float>(double(radius) * 0.25), eps * eps, a.data(),
                          b.data());

  const float sx = scaleFactor(w, width);
  const float sy = scaleFactor(h, height);
  std::vector<Tap> columns(static_cast<std::size_t>(width));
  for (int32_t x = 0; x < width; ++x) columns[static_cast<std::size_t>(x)] = tapAt(static_cast<float>(x) * sx, w);

  const float* A = a.data();
  const float* B = b.data();
  const Tap* cols = columns.data();
  // Each output value is written after its own input value is read, so output may be input.
  parallelFor(height, [&](std::int64_t y) {
    const Tap row = tapAt(static_cast<float>(y) * sy, h);
    const float* a0 = A + std::ptrdiff_t(row.i0) * w;
    const float* a1 = A + std::ptrdiff_t(row.i1) * w;
    const float* b0 = B + std::ptrdiff_t(row.i0) * w;
    const float* b1 = B + std::ptrdiff_t(row.i1) * w;
    const float fy = row.f;
    const std::int64_t first = y * width;
    for (int32_t x = 0; x < width; ++x) {
      const Tap& c = cols[x];
      const float fx = c.f;
      const float wa = (1.f - fx) * (1.f - fy), wb = fx * (1.f - fy), wc = (1.f - fx) * fy, wd = fx * fy;
      const float ca = a0[c.i0] * wa + a0[c.i1] * wb + a1[c.i0] * wc + a1[c.i1] * wd;
      const float cb = b0[c.i0] * wa + b0[c.i1] * wb + b1[c.i0] * wc + b1[c.i1] * wd;
      output[first + x] = ca * input[first + x] + cb;
    }
  });
}

}  // namespace xkral
