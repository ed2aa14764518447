// engine/filters/GridHistogram.h: grid histogram equalisation of the HSL lightness, the core
// of the dynamic contrast effect.
//
// Every cell of a coarse grid gathers a lightness histogram from a soft window around its
// centre; the histogram is clipped, smoothed and summed into the cell's transfer curve. Each
// pixel's lightness becomes the bilinear blend of the curves of its four nearest cells, its
// saturation is reduced where the lightness drops, and the result is scaled so that the same
// share of channel values exceeds 1 as in the input, then blended with the input.
//
//   GridEqualisation eq;
//   eq.grid = gridCounts(W, H, 15);
//   eq.mapping = gridMapping(w, h, region, W, H);
//   eq.strength = 0.5f;
//   equaliseGrid(source, target, eq);
#pragma once

#include <cstdint>
#include <optional>

#include "engine/filters/GridCells.h"
#include "engine/image/ImageData.h"

namespace xkral {

/** Diagnostic outputs: the new lightness, the old HSL saturation, the corrected saturation. */
constexpr int32_t kShowLightness = 12;
constexpr int32_t kShowSaturation = 13;
constexpr int32_t kShowCorrectedSaturation = 14;
bool isDiagnosticMode(int32_t mode);

/** `cells` along the longer side of a W × H working picture, the shorter side in proportion
 *  (at least 1, rounded half away from zero). Fewer than one cell counts as one; an empty
 *  working size gives no cells. */
GridCounts gridCounts(int32_t workingWidth, int32_t workingHeight, int32_t cells);

/** Pixel (x, y) of the w × h input lies at (x·sx + ox, y·sy + oy) of the working picture,
 *  normalised to [0, 1]. */
struct GridMapping {
  float sx = 0.f;
  float ox = 0.f;
  float sy = 0.f;
  float oy = 0.f;
};

/** The whole working picture (W × H) by default; the region's part of it when the region's
 *  size differs from W × H. A region without area counts as the whole picture, and a side of
 *  one pixel maps every pixel to 0 instead of dividing by zero. */
GridMapping gridMapping(int32_t w, int32_t h, const _Rect_int& region, int32_t workingWidth, int32_t workingHeight);

/** The largest channel value (at least 2⁻¹⁶) and the number of channel values above 1. */
struct ValueScale {
  float maxValue = 1.52587890625e-05f;
  int64_t overCount = 0;
};
ValueScale measureValueScale(const ImageRGB& image);

/** What one equalisation needs besides its two images. */
struct GridEqualisation {
  GridCounts grid;
  GridMapping mapping;
  float strength = 0.f;  // a: the blend of the mapped picture with the source
  GridHistogramSettings settings;
  const float* faceMask = nullptr;  // w × h values in [0, 1], or none
  bool faceMaskOneRow = false;      // the mask is one row of w values that holds for every row
  int32_t excludeFaceMode = 0;      // 1 … 29 protect faces; 20 also keeps their lightness
};

/** The share of channel values above 1 that the scaled picture keeps: the K-th largest of
 *  the 3n channel values of target, K = trunc(n × share + 1) (the smallest one when K exceeds
 *  3n); 1 when share is 0. A level that is not positive (an all-black mapping) gives 1. */
float normalisationLevel(const ImageRGB& target, float share);

/** Equalises source into target (same size), the steps in order: value scale, histograms,
 *  clipping, transfer curves, pixel mapping, normalisation and the strength blend. In a
 *  diagnostic mode target is the grey diagnostic picture and the last two steps are left
 *  out. A grid without cells copies the source; a grid with more columns (rows) than the
 *  picture has is cut to the picture's width (height). Bins are kept within 2 … 2048. */
void equaliseGrid(const ImageRGB& source, ImageRGB& target, const GridEqualisation& params);

/** The strength blend that ends an equalisation: t = a·t·invLevel + (1 − a)·s per value. */
struct GridBlend {
  float strength = 0.f;
  float invLevel = 1.f;
};

/** Values [0, count) of target blended with source as the blend says. */
void applyGridBlend(const GridBlend& blend, const float* source, float* target, std::int64_t count);

/** equaliseGrid without its last step: the blend it leaves to the caller, who applies it to
 *  every value of target (row by row as a later pass reads them, say) for equaliseGrid's
 *  result; none where equaliseGrid ends without one (a diagnostic picture, a grid without
 *  cells, an empty picture). */
std::optional<GridBlend> equaliseGridLeavingBlend(const ImageRGB& source, ImageRGB& target,
                                                  const GridEqualisation& params);

}  // namespace xkral
