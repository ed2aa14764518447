// engine/filters/GridHistogram.cpp: cell histograms, transfer curves and the pixel mapping of
// the grid equalisation.
#include "engine/filters/GridHistogram.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <emmintrin.h>

#include <tbb/enumerable_thread_specific.h>

#include "engine/filters/Interleaved.h"
#include "engine/filters/GridMappingWide.h"
#include "engine/filters/PowerTable.h"
#include "engine/filters/WindowWeights.h"
#include "engine/image/Hsl.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/EngineError.h"

namespace xkral {

namespace {

constexpr float kBinScaleFactor = 0.99998474f;
constexpr float kSmallestValue = 1.52587890625e-05f;  // 2^-16
// Smoothing costs bins² per cell: four times the default is plenty of resolution.
constexpr int32_t kMaxBins = 2048;

// Clamps to [0, 1]; NaN becomes 0, so a damaged value never becomes an index.
inline float clamp01(float v) { return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f; }

inline float max3(float a, float b, float c) { return std::max(std::max(a, b), c); }
inline float min3(float a, float b, float c) { return std::min(std::min(a, b), c); }

// Reciprocal of a side minus one, 0 for a side of one pixel (every position maps to 0).
inline float reciprocalSpan(int32_t side) { return side > 1 ? float(1.0 / double(side - 1)) : 0.f; }

// Clamps a window bound computed in double to [0, limit] before it becomes an index.
inline int32_t windowBound(double v, int32_t limit) {
  if (!(v > 0.0)) return 0;
  if (v >= double(limit)) return limit;
  return int32_t(v);
}

}  // namespace

bool isDiagnosticMode(int32_t mode) {
  return mode == kShowLightness || mode == kShowSaturation || mode == kShowCorrectedSaturation;
}

GridCounts gridCounts(int32_t W, int32_t H, int32_t cells) {
  if (W <= 0 || H <= 0) return {};
  const int32_t g = std::max(cells, 1);
  if (W >= H) return {g, std::max(1, int32_t(std::round(float(g) / float(W) * float(H))))};
  return {std::max(1, int32_t(std::round(float(g) / float(H) * float(W)))), g};
}

GridMapping gridMapping(int32_t w, int32_t h, const _Rect_int& region, int32_t W, int32_t H) {
  GridMapping m;
  m.sx = reciprocalSpan(w);
  m.sy = reciprocalSpan(h);
  const bool hasArea = region.width > 0 && region.height > 0;
  if (hasArea && (region.width != W || region.height != H)) {
    const float rW = reciprocalSpan(W);
    const float rH = reciprocalSpan(H);
    m.sx = m.sx * float(region.width - 1) * rW;
    m.ox = float(region.x) * rW;
    m.sy = m.sy * float(region.height - 1) * rH;
    m.oy = float(region.y) * rH;
  }
  return m;
}

ValueScale measureValueScale(const ImageRGB& image) {
  const int32_t h = image.height;
  struct Part {
    float maxValue;
    int64_t overCount;
  };
  std::vector<Part> rows(std::size_t(std::max(h, 0)), Part{kSmallestValue, 0});
  parallelFor(h, [&](std::int64_t y) {
    // The row's channel values one after another, four at a time. max(v, m) keeps m where v
    // is NaN, and NaN is never above 1, as in the per-value comparisons.
    const float* v = reinterpret_cast<const float*>(image.row(int32_t(y)));
    const std::size_t count = 3 * std::size_t(image.width);
    const __m128 one = _mm_set1_ps(1.f);
    __m128 top = _mm_set1_ps(kSmallestValue);
    __m128i over = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
      const __m128 x = _mm_loadu_ps(v + i);
      top = _mm_max_ps(x, top);
      over = _mm_sub_epi32(over, _mm_castps_si128(_mm_cmpgt_ps(x, one)));
    }
    float tops[4];
    std::int32_t overs[4];
    _mm_storeu_ps(tops, top);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(overs), over);
    Part part{kSmallestValue, 0};
    for (int k = 0; k < 4; ++k) {
      part.maxValue = std::max(part.maxValue, tops[k]);
      part.overCount += overs[k];
    }
    for (; i < count; ++i) {
      if (v[i] > part.maxValue) part.maxValue = v[i];
      if (v[i] > 1.f) ++part.overCount;
    }
    rows[std::size_t(y)] = part;
  });
  ValueScale scale;
  for (const Part& p : rows) {
    scale.maxValue = std::max(scale.maxValue, p.maxValue);
    scale.overCount += p.overCount;
  }
  return scale;
}

// ---------------------------------------------------------------------------------------
// Cells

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

// ---------------------------------------------------------------------------------------
// Mapping and normalisation

namespace {

// The column taps as CellCurves::bilinear derives them from the grid position.
std::vector<ColumnTap> columnTaps(int32_t w, const GridMapping& map, int32_t nx) {
  std::vector<ColumnTap> taps(std::size_t(std::max(w, 0)));
  const float maxX = float(nx - 1);
  parallelForRange(w, [&](std::int64_t begin, std::int64_t end) {
    for (std::int64_t x = begin; x < end; ++x) {
      float fx = float(double((float(x) * map.sx + map.ox) * float(nx)) - 0.5);
      fx = std::min(maxX, fx > 0.f ? fx : 0.f);
      const float fx0 = std::floor(fx);
      taps[std::size_t(x)] = {int32_t(fx0), fx - fx0};
    }
  });
  return taps;
}

struct PixelMapping {
  const ImageRGB& source;
  ImageRGB& target;
  const CellCurves& cells;
  const GridEqualisation& params;
  const PowerTable& saturationPower;
  const ColumnTap* columns;
  float inv;
  const float* packed;  // packGridRow of every cell row, one after another, or none

  // CellCurves::bilinear at a column tap, with the bin of the lightness found once for the
  // four cells: the same operations in the same order.
  static float blend(const float* row0, const float* row1, int32_t bins, const ColumnTap& t, float b, int32_t k,
                     float phi) {
    const auto value = [&](const float* c) {
      const float lower = k < 1 ? 0.f : c[k - 1];
      return lower + (c[k] - lower) * phi;
    };
    const float a = t.a;
    auto rowBlend = [&](const float* cellsRow) {
      float v = 0.f;
      if (a != 1.f) v += value(cellsRow + std::ptrdiff_t(t.x0) * bins) * (1.f - a);
      if (a != 0.f) v += value(cellsRow + std::ptrdiff_t(t.x0 + 1) * bins) * a;
      return v;
    };
    float result = 0.f;
    if (b != 1.f) result += rowBlend(row0) * (1.f - b);
    if (b != 0.f) result += rowBlend(row1) * b;
    return result;
  }

  // Flattened: the curve look-ups and colour conversions of every pixel are inlined here.
  [[gnu::flatten]] void row(int32_t y) const {
    const int32_t w = source.width;
    const PixelRGB<float>* in = source.row(y);
    PixelRGB<float>* out = target.row(y);
    const GridMapping& map = params.mapping;
    const float maxY = float(cells.ny() - 1);
    const float ls = params.settings.saturationCorrectionL;
    const int32_t diagnostic = params.settings.diagnostic;
    const int32_t mode = params.excludeFaceMode;
    const bool protectFaces = params.faceMask && mode >= 1 && mode <= 29;
    const std::size_t faceRowAt = params.faceMaskOneRow ? 0 : std::size_t(y) * std::size_t(w);
    const float* faceRow = protectFaces ? params.faceMask + faceRowAt : nullptr;
    float fy = float(double((float(y) * map.sy + map.oy) * float(cells.ny())) - 0.5);
    fy = std::min(maxY, fy > 0.f ? fy : 0.f);
    const float fy0 = std::floor(fy);
    const int32_t y0 = int32_t(fy0);
    const float b = fy - fy0;
    const int32_t bins = cells.bins();
    const float binScale = cells.binScale();
    const int32_t nx = cells.nx();
    // Row y0 + 1 is only read when its weight is not 0, so it never lies past the grid.
    const float* row0 = cells.cell(y0 * nx);
    const float* row1 = b != 0.f ? cells.cell((y0 + 1) * nx) : row0;
    int32_t start = 0;
    if (diagnostic == 0) {
      GridRowMapping m;
      m.in = in;
      m.out = out;
      m.width = w;
      m.columns = columns;
      m.row0 = row0;
      m.row1 = row1;
      m.b = b;
      m.bins = bins;
      m.binScale = binScale;
      m.inv = inv;
      m.saturationCorrectionL = ls;
      m.saturationPower = &saturationPower;
      if (protectFaces) m.faceMask = faceRow;
      m.faceMode = mode;
      if (packed) m.packed = packed + std::size_t(y0) * std::size_t(nx) * std::size_t(bins) * kPackedBin;
      start = mapGridRowWide(m);
    }
    for (int32_t x = start; x < w; ++x) {
      const float r = clamp01(in[x].r * inv), g = clamp01(in[x].g * inv), bl = clamp01(in[x].b * inv);
      const Hsl hsl = rgbToHslDegrees(r, g, bl);
      const float z = clamp01(hsl.l) * binScale;
      const int32_t k = std::min(int32_t(z), bins - 1);
      const float mapped = blend(row0, row1, bins, columns[x], b, k, z - float(k));
      if (diagnostic == kShowLightness) {
        out[x] = {mapped, mapped, mapped};
        continue;
      }
      // Less saturation where the lightness drops; no change where the new lightness is
      // white, where the factor's darkening term is 0 and its ratio undefined.
      float factor = 1.f;
      if (mapped < 1.f) {
        const double e = std::max(0.f, hsl.l - mapped);
        const double i = e / ls;
        const double a = 1.0 - 1.0 / (1.0 + i + i * i * 0.5);
        const double j = 1.0 - hsl.l;
        const double q = j / ls;
        factor = float(1.0 + a / (1.0 + q + q * q * 0.5) * (j / (1.0 - mapped) - 1.0));
      }
      const float corrected = saturationPower.evaluate(hsl.s * factor);
      if (diagnostic == kShowSaturation) {
        out[x] = {hsl.s, hsl.s, hsl.s};
        continue;
      }
      if (diagnostic == kShowCorrectedSaturation) {
        out[x] = {corrected, corrected, corrected};
        continue;
      }
      float s2 = clamp01(corrected);
      float l2 = clamp01(mapped);
      if (protectFaces) {
        const float k = 1.f - faceRow[x];
        s2 = hsl.s + (s2 - hsl.s) * k;
        if (mode == 20) {
          // Inside faces the lightness never drops below its old value.
          const float keep = std::max(l2, hsl.l);
          l2 = keep + (l2 - keep) * k;
        }
      }
      out[x] = hslDegreesToRgb(hsl.h, s2, l2);
    }
  }
};

}  // namespace

namespace {

// Float bits in an order that sorts like the floats: a larger key is a larger value.
inline std::uint32_t orderedKey(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, sizeof u);
  return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}

inline float fromOrderedKey(std::uint32_t key) {
  const std::uint32_t u = (key & 0x80000000u) ? (key & 0x7FFFFFFFu) : ~key;
  float v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}

constexpr int kSelectSlices = 16;
constexpr std::size_t kSelectBins = 1u << 16;
// Values per counting step: a slice is cut into runs of at most this many, so that 32-bit
// counts never overflow.
constexpr std::int64_t kSelectRun = std::int64_t(1) << 30;

// orderedKey of four values, and a mask of the lanes that are not NaN.
inline __m128i orderedKeys(const float* p, int& present) {
  const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i magnitude = _mm_and_si128(u, _mm_set1_epi32(0x7FFFFFFF));
  present = 0xF & ~_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(magnitude, _mm_set1_epi32(0x7F800000))));
  const __m128i flip = _mm_or_si128(_mm_srai_epi32(u, 31), _mm_set1_epi32(int32_t(0x80000000u)));
  return _mm_xor_si128(u, flip);
}

// Counts of the upper digits of keys. Neighbouring pixels mostly share a digit, so lane k of
// each step of four values counts into a table of its own: one count's increment never
// waits for the one just before it. Fewer than 2^32 values may be added.
class UpperDigitTables {
public:
  UpperDigitTables() : lanes_(4 * kSelectBins, 0) {}

  void add(const float* values, std::int64_t count) {
    std::uint32_t* t0 = lanes_.data();
    std::uint32_t* t1 = t0 + kSelectBins;
    std::uint32_t* t2 = t1 + kSelectBins;
    std::uint32_t* t3 = t2 + kSelectBins;
    std::int64_t i = 0;
    alignas(16) std::uint32_t keys[4];
    for (; i + 4 <= count; i += 4) {
      int present;
      _mm_store_si128(reinterpret_cast<__m128i*>(keys), _mm_srli_epi32(orderedKeys(values + i, present), 16));
      if (present == 0xF) {
        ++t0[keys[0]];
        ++t1[keys[1]];
        ++t2[keys[2]];
        ++t3[keys[3]];
      } else {
        if (present & 1) ++t0[keys[0]];
        if (present & 2) ++t1[keys[1]];
        if (present & 4) ++t2[keys[2]];
        if (present & 8) ++t3[keys[3]];
      }
    }
    for (; i < count; ++i)
      if (!std::isnan(values[i])) ++t0[orderedKey(values[i]) >> 16];
  }

  // The counts of digits [first, last) added to bins.
  void addTo(std::uint64_t* bins, std::size_t first, std::size_t last) const {
    const std::uint32_t* t = lanes_.data();
    for (std::size_t d = first; d < last; ++d)
      bins[d] += std::uint64_t(t[d]) + t[d + kSelectBins] + t[d + 2 * kSelectBins] + t[d + 3 * kSelectBins];
  }

private:
  std::vector<std::uint32_t> lanes_;
};

// The upper digits of values [begin, end) counted into bins, in runs short enough for the
// tables' counts.
void countUpperDigits(const float* values, std::int64_t begin, std::int64_t end, std::uint64_t* bins) {
  while (begin < end) {
    const std::int64_t runEnd = std::min(end, begin + kSelectRun);
    UpperDigitTables tables;
    tables.add(values + begin, runEnd - begin);
    tables.addTo(bins, 0, kSelectBins);
    begin = runEnd;
  }
}

// The lower digits of the keys of values [begin, end) whose upper digit is upper, counted
// into bins: four keys compared at a time, the few that match counted one by one.
void countLowerDigits(const float* values, std::int64_t begin, std::int64_t end, int upper, std::uint64_t* bins) {
  const __m128i wanted = _mm_set1_epi32(upper);
  std::int64_t i = begin;
  alignas(16) std::uint32_t keys[4];
  for (; i + 4 <= end; i += 4) {
    int present;
    const __m128i key = orderedKeys(values + i, present);
    const int match = present & _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_srli_epi32(key, 16), wanted)));
    if (match == 0) continue;
    _mm_store_si128(reinterpret_cast<__m128i*>(keys), key);
    for (int k = 0; k < 4; ++k)
      if (match & (1 << k)) ++bins[keys[k] & 0xFFFFu];
  }
  for (; i < end; ++i) {
    if (std::isnan(values[i])) continue;
    const std::uint32_t key = orderedKey(values[i]);
    if (int(key >> 16) == upper) ++bins[key & 0xFFFFu];
  }
}

// Counts of the 16-bit digits of the keys of values (NaNs left out), per slice in parallel:
// the upper digit, or with `upper` given, the lower digit of the keys whose upper digit it is.
std::vector<std::uint64_t> digitCounts(const float* values, std::int64_t count, int upper) {
  // Each slice clears its own counts: no serial fill of all of them.
  const std::unique_ptr<std::uint64_t[]> slices(new std::uint64_t[kSelectSlices * kSelectBins]);
  parallelForFixed<kSelectSlices>([&](std::int64_t slice) {
    std::uint64_t* bins = slices.get() + std::size_t(slice) * kSelectBins;
    std::fill(bins, bins + kSelectBins, std::uint64_t(0));
    const std::int64_t begin = count * slice / kSelectSlices, end = count * (slice + 1) / kSelectSlices;
    if (upper < 0)
      countUpperDigits(values, begin, end, bins);
    else
      countLowerDigits(values, begin, end, upper, bins);
  });
  // The slices' counts summed digit by digit, ranges of digits in parallel.
  std::vector<std::uint64_t> total(kSelectBins, 0);
  constexpr std::int64_t kDigitRanges = 16;
  parallelForFixed<kDigitRanges>([&](std::int64_t part) {
    const std::size_t first = std::size_t(part) * (kSelectBins / kDigitRanges), last = first + kSelectBins / kDigitRanges;
    for (int s = 0; s < kSelectSlices; ++s) {
      const std::uint64_t* bins = slices.get() + std::size_t(s) * kSelectBins;
      for (std::size_t d = first; d < last; ++d) total[d] += bins[d];
    }
  });
  return total;
}

// The digit holding the rank-th largest key (rank from 1), and the rank left inside it.
std::pair<int, std::uint64_t> digitOfRank(const std::vector<std::uint64_t>& bins, std::uint64_t rank) {
  for (int d = int(kSelectBins) - 1; d >= 0; --d) {
    if (rank <= bins[std::size_t(d)]) return {d, rank};
    rank -= bins[std::size_t(d)];
  }
  return {0, 1};
}

}  // namespace

namespace {

// The level of normalisationLevel from the counts of the upper digits of target's values.
float levelFromUpperDigits(const ImageRGB& target, float share, const std::vector<std::uint64_t>& high) {
  const int64_t n = target.pixelCount();
  const float* v = reinterpret_cast<const float*>(target.data);
  const double kf = std::trunc(double(float(n) * share + 1.f));
  std::uint64_t present = 0;
  for (std::uint64_t c : high) present += c;
  if (present == 0) return 1.f;
  const std::uint64_t k = kf <= double(present) ? std::uint64_t(std::max(kf, 1.0)) : present;
  const auto [upper, rest] = digitOfRank(high, k);
  const std::vector<std::uint64_t> low = digitCounts(v, 3 * n, upper);
  const int lower = digitOfRank(low, rest).first;
  const float level = fromOrderedKey((std::uint32_t(upper) << 16) | std::uint32_t(lower));
  // An all-black mapping has no level to scale by.
  return level > 0.f && std::isfinite(level) ? level : 1.f;
}

}  // namespace

float normalisationLevel(const ImageRGB& target, float share) {
  if (share == 0.f) return 1.f;
  const int64_t values = 3 * target.pixelCount();
  if (values == 0) return 1.f;
  // The K-th largest value by two passes of 16-bit digits over all values in parallel; a K
  // beyond the number of values gives the smallest.
  return levelFromUpperDigits(target, share, digitCounts(reinterpret_cast<const float*>(target.data), values, -1));
}

namespace {

// Most floats the packed cell rows may take; larger grids are read by gathers instead.
constexpr std::size_t kMaxPackedFloats = std::size_t(1) << 23;

// packGridRow of every row of cells with the one below it (none below the last), for the
// eight-pixel mapping; none when it is not wanted or would be too large.
std::unique_ptr<float[]> packedCellRows(const CellCurves& cells, bool wanted) {
  const std::size_t perRow = std::size_t(cells.nx()) * std::size_t(cells.bins()) * kPackedBin;
  const std::size_t total = perRow * std::size_t(cells.ny());
  if (!wanted || total == 0 || total > kMaxPackedFloats) return nullptr;
  std::unique_ptr<float[]> packed(new float[total]);
  parallelFor(cells.ny(), [&](std::int64_t row) {
    const int32_t r = int32_t(row);
    const float* below = r + 1 < cells.ny() ? cells.cell((r + 1) * cells.nx()) : nullptr;
    packGridRow(cells.cell(r * cells.nx()), below, cells.nx(), cells.bins(), packed.get() + std::size_t(r) * perRow);
  });
  return packed;
}

}  // namespace

std::optional<GridBlend> equaliseGridLeavingBlend(const ImageRGB& source, ImageRGB& target,
                                                  const GridEqualisation& params) {
  if (!sameSize(source.size(), target.size()))
    throw EngineError("filters/grid", "equalisation images differ in size");
  const int64_t n = source.pixelCount();
  if (n == 0) return std::nullopt;
  if (params.grid.nx <= 0 || params.grid.ny <= 0) {
    std::copy(source.data, source.data + n, target.data);
    return std::nullopt;
  }
  const ValueScale scale = measureValueScale(source);
  const float inv = float(1.0 / double(scale.maxValue));
  const float share = float(scale.overCount) / float(n);

  // A grid never has more cells along a side than the picture has pixels: smaller cells
  // would gather windows of less than a pixel and only cost time.
  const GridCounts grid{std::min(params.grid.nx, source.width), std::min(params.grid.ny, source.height)};
  CellCurves cells(grid, params.settings.bins);
  gatherCellHistograms(source, inv, cells, params.settings);
  if (params.settings.trimPdfs) clipCellHistograms(cells, params.settings.pdfThreshold);
  buildTransferCurves(cells);

  const PowerTable saturationPower(0.88f);
  const std::vector<ColumnTap> columns = columnTaps(source.width, params.mapping, grid.nx);
  const bool diagnostic = isDiagnosticMode(params.settings.diagnostic);
  const std::unique_ptr<float[]> packed = packedCellRows(cells, !diagnostic && gridMappingWide());
  const PixelMapping mapping{source, target, cells, params, saturationPower, columns.data(), inv, packed.get()};
  // The normalisation's first count of digits is taken from each row as it is mapped, while
  // the row is still in the cache, into one set of tables per thread.
  const bool countRows = !diagnostic && share != 0.f && 3 * n < kSelectRun;
  tbb::enumerable_thread_specific<UpperDigitTables> tables;
  parallelFor(source.height, [&](std::int64_t y) {
    mapping.row(int32_t(y));
    if (countRows) tables.local().add(reinterpret_cast<const float*>(target.row(int32_t(y))), 3 * int64_t(source.width));
  });
  if (diagnostic) return std::nullopt;

  float level = 1.f;
  if (countRows) {
    std::vector<std::uint64_t> high(kSelectBins, 0);
    constexpr std::int64_t kDigitRanges = 16;
    parallelForFixed<kDigitRanges>([&](std::int64_t part) {
      const std::size_t first = std::size_t(part) * (kSelectBins / kDigitRanges);
      for (const UpperDigitTables& t : tables) t.addTo(high.data(), first, first + kSelectBins / kDigitRanges);
    });
    level = levelFromUpperDigits(target, share, high);
  } else {
    level = normalisationLevel(target, share);
  }
  return GridBlend{params.strength, float(1.0 / double(level))};
}

void applyGridBlend(const GridBlend& blend, const float* s, float* t, std::int64_t count) {
  const float a = blend.strength, invLevel = blend.invLevel;
  const float b = 1.f - a;
  // Every channel value alike: a·t·(1 / level) + (1 − a)·s, four at a time.
  const __m128 av = _mm_set1_ps(a), bv = _mm_set1_ps(b), iv = _mm_set1_ps(invLevel);
  std::int64_t i = 0;
  for (; i + 4 <= count; i += 4)
    _mm_storeu_ps(t + i, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(av, _mm_loadu_ps(t + i)), iv),
                                    _mm_mul_ps(bv, _mm_loadu_ps(s + i))));
  for (; i < count; ++i) t[i] = a * t[i] * invLevel + b * s[i];
}

void equaliseGrid(const ImageRGB& source, ImageRGB& target, const GridEqualisation& params) {
  const std::optional<GridBlend> blend = equaliseGridLeavingBlend(source, target, params);
  if (!blend) return;
  const float* s = reinterpret_cast<const float*>(source.data);
  float* t = reinterpret_cast<float*>(target.data);
  parallelForRange(3 * source.pixelCount(),
                   [&](std::int64_t begin, std::int64_t end) { applyGridBlend(*blend, s + begin, t + begin, end - begin); });
}

}  // namespace xkral
