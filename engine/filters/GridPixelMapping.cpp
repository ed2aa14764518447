// engine/filters/GridPixelMapping.cpp: the pixel mapping of the grid equalisation.
#include "engine/filters/GridPixelMapping.h"

#include <algorithm>
#include <cmath>

#include "engine/image/Hsl.h"
#include "engine/parallel/Parallel.h"

namespace xkral {

namespace {

// Clamps to [0, 1]; NaN becomes 0, so a damaged value never becomes an index.
inline float clamp01(float v) { return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f; }

// Most floats the packed cell rows may take; larger grids are read by gathers instead.
constexpr std::size_t kMaxPackedFloats = std::size_t(1) << 23;

// CellCurves::bilinear at a column tap, with the bin of the lightness found once for the
// four cells: the same operations in the same order.
inline float blend(const float* row0, const float* row1, int32_t bins, const ColumnTap& t, float b, int32_t k,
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

}  // namespace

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

// Flattened: the curve look-ups and colour conversions of every pixel are inlined here.
[[gnu::flatten]] void GridPixelMapping::row(int32_t y) const {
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

}  // namespace xkral
