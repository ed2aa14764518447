// engine/filters/GridCells.cpp: cell histograms and transfer curves of the grid equalisation.
#include "engine/filters/GridCells.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <emmintrin.h>

#include "engine/filters/Interleaved.h"
#include "engine/filters/PowerTable.h"
#include "engine/filters/WindowWeights.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

constexpr float kBinScaleFactor = 0.99998474f;
// Smoothing costs bins² per cell: four times the default is plenty of resolution.
constexpr int32_t kMaxBins = 2048;

// Clamps to [0, 1]; NaN becomes 0, so a damaged value never becomes an index.
inline float clamp01(float v) { return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f; }

inline float max3(float a, float b, float c) { return std::max(std::max(a, b), c); }
inline float min3(float a, float b, float c) { return std::min(std::min(a, b), c); }

// Clamps a window bound computed in double to [0, limit] before it becomes an index.
inline int32_t windowBound(double v, int32_t limit) {
  if (!(v > 0.0)) return 0;
  if (v >= double(limit)) return limit;
  return int32_t(v);
}

}  // namespace

CellCurves::CellCurves(GridCounts grid, int32_t bins)
    : nx_(std::max(grid.nx, 0)),
      ny_(std::max(grid.ny, 0)),
      bins_(std::clamp(bins, 2, kMaxBins)),
      binScale_(float(double(bins_) * double(kBinScaleFactor))),
      values_(std::size_t(nx_) * std::size_t(ny_) * std::size_t(bins_), 0.f) {}

float CellCurves::value(int32_t column, int32_t row, float lightness) const {
  const float z = clamp01(lightness) * binScale_;
  const int32_t k = std::min(int32_t(z), bins_ - 1);
  const float phi = z - float(k);
  const float* c = cell(row * nx_ + column);
  const float lower = k < 1 ? 0.f : c[k - 1];
  return lower + (c[k] - lower) * phi;
}

float CellCurves::bilinear(float x, float y, float lightness) const {
  const float fx0 = std::floor(x);
  const float fy0 = std::floor(y);
  const int32_t x0 = int32_t(fx0);
  const int32_t y0 = int32_t(fy0);
  const float a = x - fx0;
  const float b = y - fy0;
  // Corners of weight 0 are not looked up: the column and row after the last are never read.
  auto rowBlend = [&](int32_t r) {
    float v = 0.f;
    if (a != 1.f) v += value(x0, r, lightness) * (1.f - a);
    if (a != 0.f) v += value(x0 + 1, r, lightness) * a;
    return v;
  };
  float result = 0.f;
  if (b != 1.f) result += rowBlend(y0) * (1.f - b);
  if (b != 0.f) result += rowBlend(y0 + 1) * b;
  return result;
}

void gatherCellHistograms(const ImageRGB& source, float inv, CellCurves& cells, const GridHistogramSettings& settings) {
  const int32_t w = source.width;
  const int32_t h = source.height;
  if (w <= 0 || h <= 0 || cells.cellCount() == 0) return;
  const int32_t nx = cells.nx();
  const int32_t ny = cells.ny();
  const int32_t bins = cells.bins();
  const float binScale = cells.binScale();

  // The bin of every pixel, once; each pixel is gathered by dozens of overlapping windows.
  // Left uninitialised: every value is written below, and the workers touch the pages
  // instead of one serial clearing pass.
  const std::unique_ptr<uint16_t[]> binOf(new uint16_t[std::size_t(w) * std::size_t(h)]);
  parallelFor(h, [&](std::int64_t y) {
    const PixelRGB<float>* p = source.row(int32_t(y));
    uint16_t* out = binOf.get() + std::size_t(y) * std::size_t(w);
    // Four pixels at a time, stopping five before the row's end so that no load passes it.
    // max then min clamps as clamp01 does (NaN to 0); the lightness is at most
    // binScale < bins, so truncating after the float min gives the integer min.
    const float* v = reinterpret_cast<const float*>(p);
    const __m128 scale = _mm_set1_ps(inv), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f), half = _mm_set1_ps(0.5f);
    const __m128 toBins = _mm_set1_ps(binScale), last = _mm_set1_ps(float(bins - 1));
    const auto channel = [&](const float* q) { return _mm_min_ps(_mm_max_ps(_mm_mul_ps(everyThird(q), scale), zero), one); };
    int32_t x = 0;
    for (; x + 5 <= w; x += 4) {
      const float* q = v + 3 * std::ptrdiff_t(x);
      const __m128 r = channel(q), g = channel(q + 1), b = channel(q + 2);
      const __m128 l = _mm_mul_ps(_mm_add_ps(_mm_min_ps(_mm_min_ps(r, g), b), _mm_max_ps(_mm_max_ps(r, g), b)), half);
      const __m128i k = _mm_cvttps_epi32(_mm_min_ps(_mm_mul_ps(l, toBins), last));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packs_epi32(k, k));
    }
    for (; x < w; ++x) {
      const float r = clamp01(p[x].r * inv), g = clamp01(p[x].g * inv), b = clamp01(p[x].b * inv);
      const float l = (min3(r, g, b) + max3(r, g, b)) * 0.5f;
      out[x] = uint16_t(std::min<uint64_t>(uint64_t(l * binScale), uint64_t(bins - 1)));
    }
  });

  const float cellW = float(w) / float(nx);
  const float cellH = float(h) / float(ny);
  const float sigmaX = cellW * settings.sigmaRelative;
  const float sigmaY = cellH * settings.sigmaRelative;
  const float radiusX = sigmaX * settings.windowRelative;
  const float radiusY = sigmaY * settings.windowRelative;
  const bool weighted = settings.method != 0 && sigmaX > 0.f && sigmaY > 0.f;

  auto windowRows = [&](int32_t j, int32_t& y0, int32_t& y1, float& cy) {
    cy = float(double(j) + 0.5) * cellH;
    y0 = windowBound(std::trunc(double(cy - radiusY)), h);
    y1 = windowBound(std::trunc(double(radiusY + cy) + 1.0), h);
  };
  auto windowColumns = [&](int32_t i, int32_t& x0, int32_t& x1, float& cx) {
    cx = (float(i) + 0.5f) * cellW;
    x0 = windowBound(std::trunc(double(cx - radiusX)), w);
    x1 = windowBound(std::trunc(double(radiusX + cx) + 1.0), w);
  };

  if (!weighted) {
    // One task per cell: each writes only its own histogram, in pixel order.
    parallelFor(cells.cellCount(), [&](std::int64_t c) {
      int32_t y0, y1, x0, x1;
      float cy, cx;
      windowRows(int32_t(c / nx), y0, y1, cy);
      windowColumns(int32_t(c % nx), x0, x1, cx);
      float* hist = cells.cell(int32_t(c));
      for (int32_t y = y0; y < y1; ++y) {
        const uint16_t* row = binOf.get() + std::size_t(y) * std::size_t(w);
        for (int32_t x = x0; x < x1; ++x) hist[row[x]] += 1.f;
      }
    });
    return;
  }

  // One task per group of neighbouring cells in a row of cells: they share their windows'
  // rows, and their additions interleave, so no histogram's chain of additions waits on
  // itself pixel after pixel. Each still adds its own pixels in pixel order.
  constexpr int32_t kGroup = 4;
  const int32_t groups = (nx + kGroup - 1) / kGroup;
  struct Window {
    int32_t x0 = 0;
    int32_t n = 0;
    float* hist = nullptr;
    std::vector<float> dx2, weights;
  };
  parallelFor(std::int64_t(groups) * ny, [&](std::int64_t g) {
    const int32_t j = int32_t(g / groups);
    const int32_t first = int32_t(g % groups) * kGroup;
    const int32_t count = std::min(kGroup, nx - first);
    int32_t y0, y1;
    float cy;
    windowRows(j, y0, y1, cy);
    Window win[kGroup];
    int32_t common = w;
    for (int32_t k = 0; k < count; ++k) {
      Window& v = win[k];
      int32_t x1;
      float cx;
      windowColumns(first + k, v.x0, x1, cx);
      v.n = std::max(x1 - v.x0, 0);
      v.hist = cells.cell(j * nx + first + k);
      v.dx2.resize(std::size_t(v.n));
      v.weights.resize(std::size_t(v.n));
      for (int32_t x = v.x0; x < x1; ++x) {
        const float d = (float(x) - cx) / sigmaX;
        v.dx2[std::size_t(x - v.x0)] = d * d;
      }
      common = std::min(common, v.n);
    }
    for (int32_t y = y0; y < y1; ++y) {
      const float dy = (float(y) - cy) / sigmaY;
      const float dy2 = dy * dy;
      const uint16_t* row = binOf.get() + std::size_t(y) * std::size_t(w);
      for (int32_t k = 0; k < count; ++k) windowRowWeights(win[k].dx2.data(), dy2, win[k].n, win[k].weights.data());
      int32_t done = 0;
      if (count == kGroup) {
        const uint16_t *b0 = row + win[0].x0, *b1 = row + win[1].x0, *b2 = row + win[2].x0, *b3 = row + win[3].x0;
        const float *w0 = win[0].weights.data(), *w1 = win[1].weights.data(), *w2 = win[2].weights.data(),
                    *w3 = win[3].weights.data();
        float *h0 = win[0].hist, *h1 = win[1].hist, *h2 = win[2].hist, *h3 = win[3].hist;
        for (int32_t x = 0; x < common; ++x) {
          h0[b0[x]] += w0[x];
          h1[b1[x]] += w1[x];
          h2[b2[x]] += w2[x];
          h3[b3[x]] += w3[x];
        }
        done = common;
      }
      for (int32_t k = 0; k < count; ++k) {
        const uint16_t* bins = row + win[k].x0;
        const float* weights = win[k].weights.data();
        float* hist = win[k].hist;
        for (int32_t x = done; x < win[k].n; ++x) hist[bins[x]] += weights[x];
      }
    }
  });
}

void clipCellHistograms(CellCurves& cells, float threshold) {
  const int32_t m = cells.bins();
  parallelFor(cells.cellCount(), [&](std::int64_t c) {
    float* hist = cells.cell(int32_t(c));
    double s1 = 0.0, s2 = 0.0;
    for (int32_t k = 0; k < m; ++k) {
      s1 += hist[k];
      s2 += double(hist[k]) * double(hist[k]);
    }
    const double variance = std::max(0.0, (s2 - s1 * s1 * (1.0 / m)) / double(m - 1));
    const float limit = float(std::sqrt(variance) * double(threshold) + s1 * (1.0 / m));
    double excess = 0.0;
    for (int32_t k = 0; k < m; ++k) {
      if (hist[k] > limit) {
        excess += double(hist[k] - limit);
        hist[k] = limit;
      }
    }
    const float share = float(excess / double(m));
    for (int32_t k = 0; k < m; ++k) hist[k] += share;
  });
}

std::vector<float> smoothingWidths(int32_t bins) {
  const int32_t m = std::max(bins, 2);
  std::vector<float> rho(static_cast<std::size_t>(m));
  for (int32_t i = 0; i < m; ++i) {
    const float t = float(i) / float(m - 1);
    float c = t < 0.5f ? 1.f - std::pow(1.f - 2.f * t, 1.f) : 1.f - std::pow(2.f * t - 1.f, 2.f);
    c = std::clamp(c, 0.f, 1.f);
    rho[std::size_t(i)] = c * (float(m - 1) * 0.3f);
  }
  return rho;
}

namespace {

// The smoothing window of one bin: its first bin, its weights and their sum. The widths are
// the same for every cell, so the windows are built once per call.
struct SmoothingWindow {
  int32_t first;
  std::vector<float> weights;
  double weightSum;
};

std::vector<SmoothingWindow> smoothingWindows(int32_t m) {
  const std::vector<float> rho = smoothingWidths(m);
  std::vector<SmoothingWindow> windows(static_cast<std::size_t>(m));
  parallelFor(m, [&](std::int64_t ii) {
    const int32_t i = int32_t(ii);
    const float r = rho[std::size_t(i)];
    const int32_t d = int32_t(std::ceil(3.f * r));
    const int32_t lo = std::max(0, i - d);
    const int32_t hi = std::min(m - 1, i + d);
    SmoothingWindow& win = windows[std::size_t(i)];
    win.first = lo;
    win.weights.resize(std::size_t(hi - lo + 1));
    win.weightSum = 0.0;
    for (int32_t k = lo; k <= hi; ++k) {
      const float u = float(i - k) / (r + 1e-5f);
      const float q = u * u * 0.5f;
      const float wk = 1.f / (1.f + q + q * q * 0.5f);
      win.weights[std::size_t(k - lo)] = wk;
      win.weightSum += wk;
    }
  });
  return windows;
}

}  // namespace

void buildTransferCurves(CellCurves& cells) {
  const int32_t m = cells.bins();
  const std::vector<SmoothingWindow> windows = smoothingWindows(m);
  const PowerTable power(0.75f);
  parallelFor(cells.cellCount(), [&](std::int64_t c) {
    float* hist = cells.cell(int32_t(c));
    std::vector<float> smoothed(static_cast<std::size_t>(m));
    // Four bins side by side: each sum still adds its window in order, but the four chains of
    // additions no longer wait on each other.
    int32_t i = 0;
    for (; i + 4 <= m; i += 4) {
      const SmoothingWindow* win[4];
      const float* h[4];
      double acc[4] = {0.0, 0.0, 0.0, 0.0};
      std::size_t common = SIZE_MAX;
      for (int l = 0; l < 4; ++l) {
        win[l] = &windows[std::size_t(i + l)];
        h[l] = hist + win[l]->first;
        common = std::min(common, win[l]->weights.size());
      }
      for (std::size_t k = 0; k < common; ++k)
        for (int l = 0; l < 4; ++l) acc[l] += double(win[l]->weights[k]) * h[l][k];
      for (int l = 0; l < 4; ++l) {
        for (std::size_t k = common; k < win[l]->weights.size(); ++k) acc[l] += double(win[l]->weights[k]) * h[l][k];
        smoothed[std::size_t(i + l)] = float(acc[l] / win[l]->weightSum);
      }
    }
    for (; i < m; ++i) {
      const SmoothingWindow& win = windows[std::size_t(i)];
      double acc = 0.0;
      const float* h = hist + win.first;
      for (std::size_t k = 0; k < win.weights.size(); ++k) acc += double(win.weights[k]) * h[k];
      smoothed[std::size_t(i)] = float(acc / win.weightSum);
    }
    for (int32_t i = 0; i < m; ++i) hist[i] = power.evaluate(std::max(0.f, smoothed[std::size_t(i)]));
    for (int32_t i = 1; i < m; ++i) hist[i] += hist[i - 1];
    const float last = hist[m - 1];
    if (!(last > 0.f) || !std::isfinite(last)) {
      // Nothing was gathered: the identity ramp rather than a division by zero.
      for (int32_t i = 0; i < m; ++i) hist[i] = float(i + 1) / float(m);
      return;
    }
    for (int32_t i = 0; i < m; ++i) hist[i] /= last;
  });
}

}  // namespace xkral
