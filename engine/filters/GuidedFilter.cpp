// engine/filters/GuidedFilter.cpp: plane, RGB and fast self-guided filters.
#include "engine/filters/GuidedFilter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <emmintrin.h>

#include "engine/filters/AreaResample.h"
#include "engine/image/ColourKernels.h"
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

// An interleaved row into its three channel rows, four pixels at a time.
void channelsOfRow(const float* p, float* const* rows, int32_t width) {
  float* r = rows[0];
  float* g = rows[1];
  float* b = rows[2];
  int32_t x = 0;
  for (; x + 4 <= width; x += 4, p += 12) {
    __m128 rv, gv, bv;
    colourkernels::loadQuad(p, rv, gv, bv);
    _mm_storeu_ps(r + x, rv);
    _mm_storeu_ps(g + x, gv);
    _mm_storeu_ps(b + x, bv);
  }
  for (; x < width; ++x, p += 3) {
    r[x] = p[0];
    g[x] = p[1];
    b[x] = p[2];
  }
}

// Three channel rows into an interleaved row, every value written once.
void channelsIntoRow(const float* const* rows, float* p, int32_t width) {
  const float* r = rows[0];
  const float* g = rows[1];
  const float* b = rows[2];
  int32_t x = 0;
  for (; x + 4 <= width; x += 4, p += 12)
    colourkernels::storeQuad(p, _mm_loadu_ps(r + x), _mm_loadu_ps(g + x), _mm_loadu_ps(b + x));
  for (; x < width; ++x, p += 3) {
    p[0] = r[x];
    p[1] = g[x];
    p[2] = b[x];
  }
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

void guidedFilterRGB(const PixelRGB<float>* input, PixelRGB<float>* output, int32_t width, int32_t height,
                     float radius, float eps, GuidedRgbWorkspace& workspace) {
  if (!input || !output || width <= 0 || height <= 0) return;
  const float* in = reinterpret_cast<const float*>(input);
  float* out = reinterpret_cast<float*>(output);
  // The three channels side by side over a band of rows: each interleaved row is read once
  // and written once. A row is read before its results are written, so output may be input.
  guidedFilterPlanesRows(
      width, height, 3, radius, eps,
      [&](int32_t y, float* const* rows) { channelsOfRow(in + 3 * std::ptrdiff_t(y) * width, rows, width); },
      [&](int32_t y, const float* const* rows) { channelsIntoRow(rows, out + 3 * std::ptrdiff_t(y) * width, width); },
      GuidedSums::channel, &workspace.rows);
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
