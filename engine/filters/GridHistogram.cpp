// engine/filters/GridHistogram.cpp: the grid equalisation's geometry, value scale,
// normalisation and the steps in order.
#include "engine/filters/GridHistogram.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <emmintrin.h>

#include <tbb/enumerable_thread_specific.h>

#include "engine/filters/GridMappingWide.h"
#include "engine/filters/GridPixelMapping.h"
#include "engine/filters/PowerTable.h"
#include "engine/filters/RankSelect.h"
#include "engine/parallel/Parallel.h"
#include "engine/core/EngineError.h"

namespace xkral {

namespace {

constexpr float kSmallestValue = 1.52587890625e-05f;  // 2^-16

// Reciprocal of a side minus one, 0 for a side of one pixel (every position maps to 0).
inline float reciprocalSpan(int32_t side) { return side > 1 ? float(1.0 / double(side - 1)) : 0.f; }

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

namespace {

// The level of normalisationLevel from the counts of the upper digits of target's values.
float levelFromUpperDigits(const ImageRGB& target, float share, const std::vector<std::uint64_t>& high) {
  const int64_t n = target.pixelCount();
  const float* v = reinterpret_cast<const float*>(target.data);
  const double kf = std::trunc(double(float(n) * share + 1.f));
  const std::optional<float> level = largestAtRank(v, 3 * n, kf, high);
  // An all-black mapping has no level to scale by.
  return level && *level > 0.f && std::isfinite(*level) ? *level : 1.f;
}

}  // namespace

float normalisationLevel(const ImageRGB& target, float share) {
  if (share == 0.f) return 1.f;
  const int64_t values = 3 * target.pixelCount();
  if (values == 0) return 1.f;
  // The K-th largest value by two passes of 16-bit digits over all values in parallel; a K
  // beyond the number of values gives the smallest.
  return levelFromUpperDigits(target, share, upperDigitCounts(reinterpret_cast<const float*>(target.data), values));
}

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
  const GridPixelMapping mapping{source, target, cells, params, saturationPower, columns.data(), inv, packed.get()};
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
