// The grid equalisation against a plain per-pixel reference built from its public steps: the
// same bits for whole and zoomed renders, partial cells, faces protected in both modes, the
// diagnostic pictures, values above 1 (so the normalisation scales) and colours at the edges
// of the HSL arithmetic, on the eight-pixel mapping where the processor has it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "engine/filters/GridHistogram.h"
#include "engine/filters/PowerTable.h"
#include "engine/filters/WindowWeights.h"
#include "engine/image/Hsl.h"

namespace {

using namespace xkral;

float clamp01(float v) { return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f; }

// The equalisation one pixel at a time through CellCurves::bilinear.
void referenceEqualise(const ImageRGB& source, ImageRGB& target, const GridEqualisation& p) {
  const int64_t n = source.pixelCount();
  const ValueScale scale = measureValueScale(source);
  const float inv = float(1.0 / double(scale.maxValue));
  const float share = float(scale.overCount) / float(n);
  const GridCounts grid{std::min(p.grid.nx, source.width), std::min(p.grid.ny, source.height)};
  CellCurves cells(grid, p.settings.bins);
  gatherCellHistograms(source, inv, cells, p.settings);
  if (p.settings.trimPdfs) clipCellHistograms(cells, p.settings.pdfThreshold);
  buildTransferCurves(cells);
  const PowerTable power(0.88f);
  const GridMapping& map = p.mapping;
  const float ls = p.settings.saturationCorrectionL;
  const int32_t diagnostic = p.settings.diagnostic;
  const bool protectFaces = p.faceMask && p.excludeFaceMode >= 1 && p.excludeFaceMode <= 29;
  for (int32_t y = 0; y < source.height; ++y) {
    float fy = float(double((float(y) * map.sy + map.oy) * float(cells.ny())) - 0.5);
    fy = std::min(float(cells.ny() - 1), fy > 0.f ? fy : 0.f);
    for (int32_t x = 0; x < source.width; ++x) {
      const PixelRGB<float> px = source.row(y)[x];
      float fx = float(double((float(x) * map.sx + map.ox) * float(cells.nx())) - 0.5);
      fx = std::min(float(cells.nx() - 1), fx > 0.f ? fx : 0.f);
      const Hsl hsl = rgbToHslDegrees(clamp01(px.r * inv), clamp01(px.g * inv), clamp01(px.b * inv));
      const float mapped = cells.bilinear(fx, fy, hsl.l);
      PixelRGB<float>& out = target.row(y)[x];
      if (diagnostic == kShowLightness) {
        out = {mapped, mapped, mapped};
        continue;
      }
      float factor = 1.f;
      if (mapped < 1.f) {
        const double e = std::max(0.f, hsl.l - mapped);
        const double i = e / ls;
        const double a = 1.0 - 1.0 / (1.0 + i + i * i * 0.5);
        const double j = 1.0 - hsl.l;
        const double q = j / ls;
        factor = float(1.0 + a / (1.0 + q + q * q * 0.5) * (j / (1.0 - mapped) - 1.0));
      }
      const float corrected = power.evaluate(hsl.s * factor);
      if (diagnostic == kShowSaturation || diagnostic == kShowCorrectedSaturation) {
        const float v = diagnostic == kShowSaturation ? hsl.s : corrected;
        out = {v, v, v};
        continue;
      }
      float s2 = clamp01(corrected), l2 = clamp01(mapped);
      if (protectFaces) {
        const float k = 1.f - p.faceMask[std::size_t(y) * std::size_t(source.width) + std::size_t(x)];
        s2 = hsl.s + (s2 - hsl.s) * k;
        if (p.excludeFaceMode == 20) {
          const float keep = std::max(l2, hsl.l);
          l2 = keep + (l2 - keep) * k;
        }
      }
      out = hslDegreesToRgb(hsl.h, s2, l2);
    }
  }
  if (isDiagnosticMode(diagnostic)) return;
  const float invLevel = float(1.0 / double(normalisationLevel(target, share)));
  const float a = p.strength;
  for (int64_t i = 0; i < n; ++i) {
    PixelRGB<float>& t = target.data[i];
    const PixelRGB<float>& s = source.data[i];
    t = {a * t.r * invLevel + (1.f - a) * s.r, a * t.g * invLevel + (1.f - a) * s.g,
         a * t.b * invLevel + (1.f - a) * s.b};
  }
}

struct RefCase {
  int32_t w, h, cells;
  _Rect_int region;  // of a working picture of workW × workH
  int32_t workW, workH;
  int32_t faceMode;
  int32_t diagnostic;
  int32_t method;
};
std::ostream& operator<<(std::ostream& os, const RefCase& c) {
  return os << c.w << "x" << c.h << " cells " << c.cells << " region " << c.region.x << "," << c.region.y << " "
            << c.region.width << "x" << c.region.height << " face " << c.faceMode << " diag " << c.diagnostic
            << " method " << c.method;
}

class GridReference : public ::testing::TestWithParam<RefCase> {};

TEST_P(GridReference, SameBitsAsThePixelByPixelWay) {
  const RefCase c = GetParam();
  const ImageRGBPtr source = ImageRGB::create({c.w, c.h}, kColourSpaceWorking);
  std::mt19937 rng(unsigned(c.w * 7 + c.h));
  std::uniform_real_distribution<float> u(0.f, 1.15f);
  // Colours at the edges of the HSL arithmetic: black, white, clipped, primaries and
  // secondaries, ties between channels, hues a step either side of red, negative and NaN.
  const PixelRGB<float> specials[] = {{0.f, 0.f, 0.f},      {1.f, 1.f, 1.f},       {1.3f, 1.2f, 1.25f},
                                      {1.f, 0.f, 0.f},      {0.f, 1.f, 0.f},       {0.f, 0.f, 1.f},
                                      {1.f, 1.f, 0.f},      {0.f, 1.f, 1.f},       {1.f, 0.f, 1.f},
                                      {0.6f, 0.6f, 0.2f},   {0.3f, 0.7f, 0.7f},    {0.8f, 0.1f, 0.1000001f},
                                      {0.8f, 0.1000001f, 0.1f}, {-0.2f, 0.5f, 0.4f}, {std::nanf(""), 0.3f, 0.2f},
                                      {0.5f, 0.5f, 0.5f},   {1e-7f, 0.f, 2e-7f},   {0.999f, 0.998f, 0.001f}};
  const int32_t specialCount = int32_t(sizeof specials / sizeof specials[0]);
  for (int32_t y = 0; y < c.h; ++y)
    for (int32_t x = 0; x < c.w; ++x) {
      // Smooth shading with noise, a grey band and a few values above 1.
      const float base = 0.5f + 0.4f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.07f);
      PixelRGB<float>& p = source->row(y)[x];
      if ((x * 7 + y * 3) % 11 == 0) {
        p = specials[(x + 5 * y) % specialCount];
      } else if (y % 17 == 3) {
        p = {base, base, base};
      } else {
        p = {base * 0.8f + 0.2f * u(rng), base * 0.6f + 0.1f * u(rng), u(rng) * 0.9f};
      }
    }
  std::vector<float> mask(std::size_t(c.w) * std::size_t(c.h));
  for (int32_t y = 0; y < c.h; ++y)
    for (int32_t x = 0; x < c.w; ++x)
      mask[std::size_t(y) * c.w + x] = clamp01(1.f - std::hypot(float(x - c.w / 2), float(y - c.h / 2)) / 20.f);

  GridEqualisation eq;
  eq.grid = gridCounts(c.workW, c.workH, c.cells);
  eq.mapping = gridMapping(c.w, c.h, c.region, c.workW, c.workH);
  eq.strength = 0.7f;
  eq.settings.diagnostic = c.diagnostic;
  eq.settings.method = c.method;
  eq.excludeFaceMode = c.faceMode;
  if (c.faceMode != 0) eq.faceMask = mask.data();

  const ImageRGBPtr expected = ImageRGB::create({c.w, c.h}, kColourSpaceWorking);
  const ImageRGBPtr actual = ImageRGB::create({c.w, c.h}, kColourSpaceWorking);
  referenceEqualise(*source, *expected, eq);
  equaliseGrid(*source, *actual, eq);
  EXPECT_EQ(0, std::memcmp(expected->data, actual->data, sizeof(PixelRGB<float>) * std::size_t(source->pixelCount())));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridReference,
    ::testing::Values(RefCase{301, 199, 15, {0, 0, 301, 199}, 301, 199, 0, 0, 1},
                      // So many cells that the mapping reads them by gathers, not packed rows.
                      RefCase{301, 199, 60, {0, 0, 301, 199}, 301, 199, 0, 0, 1},
                      RefCase{120, 260, 7, {0, 0, 0, 0}, 120, 260, 20, 0, 1},
                      RefCase{150, 90, 15, {0, 0, 150, 90}, 150, 90, 5, 0, 0},
                      RefCase{160, 100, 15, {400, 250, 160, 100}, 1200, 800, 0, 0, 1},
                      RefCase{23, 9, 15, {0, 0, 23, 9}, 23, 9, 0, 0, 1},
                      RefCase{1, 40, 4, {0, 0, 1, 40}, 1, 40, 0, 0, 1},
                      RefCase{90, 70, 9, {0, 0, 90, 70}, 90, 70, 0, kShowLightness, 1},
                      RefCase{90, 70, 9, {0, 0, 90, 70}, 90, 70, 0, kShowCorrectedSaturation, 1}));

// The largest value and the count above 1 against a plain scan, NaN, infinity and negative
// values among them, at widths whose rows end inside a group of four values.
TEST(ValueScaleReference, LargestValueAndCountAboveOneAsAPlainScan) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-0.5f, 1.6f);
  for (const int32_t w : {1, 2, 5, 64, 333}) {
    const int32_t h = 7;
    const ImageRGBPtr image = ImageRGB::create({w, h}, kColourSpaceWorking);
    float* v = reinterpret_cast<float*>(image->data);
    const std::size_t count = 3 * std::size_t(w) * std::size_t(h);
    for (std::size_t i = 0; i < count; ++i) v[i] = u(rng);
    v[count / 2] = std::nanf("");
    if (w > 2) v[count - 1] = std::nanf("");
    float top = 1.52587890625e-05f;
    int64_t over = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (v[i] > top) top = v[i];
      if (v[i] > 1.f) ++over;
    }
    ValueScale got = measureValueScale(*image);
    EXPECT_EQ(got.maxValue, top) << w;
    EXPECT_EQ(got.overCount, over) << w;

    // All negative or tiny: the floor of 2^-16 stays; infinity wins and counts.
    for (std::size_t i = 0; i < count; ++i) v[i] = -1.f;
    EXPECT_EQ(measureValueScale(*image).maxValue, 1.52587890625e-05f) << w;
    v[count - 1] = INFINITY;
    got = measureValueScale(*image);
    EXPECT_EQ(got.maxValue, INFINITY) << w;
    EXPECT_EQ(got.overCount, 1) << w;
  }
}

// One cell with a flat window reaching past the picture counts every pixel once in the bin of
// its lightness: the bins against a plain per-pixel count, with NaN, infinite, negative and
// over-range channels, at widths whose rows end inside a group of four pixels.
TEST(CellHistogramBins, EveryPixelInTheBinOfItsLightness) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-0.2f, 1.3f);
  for (const int32_t w : {1, 4, 5, 6, 9, 131}) {
    const int32_t h = 5;
    const ImageRGBPtr image = ImageRGB::create({w, h}, kColourSpaceWorking);
    float* v = reinterpret_cast<float*>(image->data);
    const std::size_t count = 3 * std::size_t(w) * std::size_t(h);
    for (std::size_t i = 0; i < count; ++i) v[i] = u(rng);
    v[0] = std::nanf("");
    v[count / 2] = INFINITY;
    v[count - 2] = -INFINITY;
    GridHistogramSettings settings;
    settings.method = 0;
    const float inv = 0.9f;
    for (const int32_t bins : {2, 512, 2048}) {
      CellCurves cells(GridCounts{1, 1}, bins);
      gatherCellHistograms(*image, inv, cells, settings);
      std::vector<float> expected(std::size_t(bins), 0.f);
      for (int32_t i = 0; i < w * h; ++i) {
        const float r = clamp01(v[3 * i] * inv), g = clamp01(v[3 * i + 1] * inv), b = clamp01(v[3 * i + 2] * inv);
        const float l = (std::min(std::min(r, g), b) + std::max(std::max(r, g), b)) * 0.5f;
        expected[std::min<std::size_t>(std::size_t(l * cells.binScale()), std::size_t(bins - 1))] += 1.f;
      }
      EXPECT_EQ(0, std::memcmp(expected.data(), cells.cell(0), sizeof(float) * std::size_t(bins)))
          << w << " wide, " << bins << " bins";
    }
  }
}

// Distance-weighted cells against each window summed on its own, pixel after pixel with the
// weight of its distances: the same bits for grids of one to sixteen columns (groups of every
// size) and windows cut by the picture's edges.
TEST(CellHistogramsWeighted, EachWindowAddsItsPixelsInOrder) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> u(0.f, 1.f);
  const int32_t w = 157, h = 61;
  const ImageRGBPtr image = ImageRGB::create({w, h}, kColourSpaceWorking);
  for (int64_t i = 0; i < image->pixelCount(); ++i) {
    const float l = 0.5f + 0.3f * std::sin(float(i % w) * 0.1f) + 0.1f * u(rng);
    image->data[i] = {l, l * 0.9f, l * 0.8f};
  }
  const float inv = 0.95f;
  GridHistogramSettings settings;
  for (const int32_t nx : {1, 2, 3, 5, 6, 7, 9, 11, 16}) {
    const GridCounts grid{nx, 3};
    CellCurves cells(grid, 64);
    gatherCellHistograms(*image, inv, cells, settings);
    const float cellW = float(w) / float(nx), cellH = float(h) / float(grid.ny);
    const float sx = cellW * settings.sigmaRelative, sy = cellH * settings.sigmaRelative;
    const float rx = sx * settings.windowRelative, ry = sy * settings.windowRelative;
    const auto bound = [](double v, int32_t limit) { return v > 0.0 ? (v >= double(limit) ? limit : int32_t(v)) : 0; };
    for (int32_t j = 0; j < grid.ny; ++j) {
      for (int32_t i = 0; i < nx; ++i) {
        const float cy = float(double(j) + 0.5) * cellH, cx = (float(i) + 0.5f) * cellW;
        const int32_t y0 = bound(std::trunc(double(cy - ry)), h), y1 = bound(std::trunc(double(ry + cy) + 1.0), h);
        const int32_t x0 = bound(std::trunc(double(cx - rx)), w), x1 = bound(std::trunc(double(rx + cx) + 1.0), w);
        std::vector<float> want(64, 0.f);
        for (int32_t y = y0; y < y1; ++y) {
          const float dy = (float(y) - cy) / sy;
          for (int32_t x = x0; x < x1; ++x) {
            const float dx = (float(x) - cx) / sx;
            const PixelRGB<float> p = image->row(y)[x];
            const float r = clamp01(p.r * inv), g = clamp01(p.g * inv), b = clamp01(p.b * inv);
            const float l = (std::min(std::min(r, g), b) + std::max(std::max(r, g), b)) * 0.5f;
            want[std::min<std::size_t>(std::size_t(l * cells.binScale()), 63)] += windowWeight(dx * dx, dy * dy);
          }
        }
        EXPECT_EQ(0, std::memcmp(want.data(), cells.cell(j * nx + i), sizeof(float) * 64))
            << nx << " columns, cell " << i << "," << j;
      }
    }
  }
}

}  // namespace
