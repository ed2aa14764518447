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
#include <vector>

#include "engine/image/ImageData.h"

namespace xkral {

/** The tuning values of the equalisation (the effect's settings keys in comments). */
struct GridHistogramSettings {
  int32_t bins = 512;                   // "histogram_bins_number"
  float sigmaRelative = 1.0f;           // "hist_weight_sigma_relative"
  float windowRelative = 3.0f;          // "hist_window_r_relative"
  int32_t method = 1;                   // "hist_method": 0 flat window, other distance-weighted
  bool trimPdfs = true;                 // "trim_pdfs"
  float pdfThreshold = 1.5f;            // "pdf_threshold"
  float saturationCorrectionL = 0.08f;  // "saturation_correction_L"
  int32_t diagnostic = 0;               // "show_intermediate_result": 12, 13 or 14
};

/** Diagnostic outputs: the new lightness, the old HSL saturation, the corrected saturation. */
constexpr int32_t kShowLightness = 12;
constexpr int32_t kShowSaturation = 13;
constexpr int32_t kShowCorrectedSaturation = 14;
bool isDiagnosticMode(int32_t mode);

/** Columns and rows of the grid. */
struct GridCounts {
  int32_t nx = 0;
  int32_t ny = 0;
};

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

/** The cell histograms, and after buildTransferCurves the cells' transfer curves: nx × ny
 *  lists of `bins` floats, cell c = row × nx + column. */
class CellCurves {
public:
  /** bins is kept within 2 … 2048. */
  CellCurves(GridCounts grid, int32_t bins);

  int32_t nx() const { return nx_; }
  int32_t ny() const { return ny_; }
  int32_t bins() const { return bins_; }
  int32_t cellCount() const { return nx_ * ny_; }
  /** bins × 0.99998474: a lightness of 1 falls into the last bin. */
  float binScale() const { return binScale_; }

  float* cell(int32_t c) { return values_.data() + std::size_t(c) * std::size_t(bins_); }
  const float* cell(int32_t c) const { return values_.data() + std::size_t(c) * std::size_t(bins_); }

  /** The curve of cell (column, row) at lightness L (clamped to [0, 1]), interpolated within
   *  its bin. */
  float value(int32_t column, int32_t row, float lightness) const;
  /** The bilinear blend of the four cells around grid position (x, y), both ≥ 0 and at most
   *  nx − 1 and ny − 1; a corner of weight 0 is not read. */
  float bilinear(float x, float y, float lightness) const;

private:
  int32_t nx_;
  int32_t ny_;
  int32_t bins_;
  float binScale_;
  std::vector<float> values_;
};

/** Gathers every cell's histogram from the source, one task per cell. inv scales the
 *  channels before the lightness is taken (1 / the largest value). */
void gatherCellHistograms(const ImageRGB& source, float inv, CellCurves& cells, const GridHistogramSettings& settings);

/** Cuts every bin above mean + threshold × standard deviation down to that limit and spreads
 *  the excess evenly over the bins, one task per cell. */
void clipCellHistograms(CellCurves& cells, float threshold);

/** The smoothing width of every bin: 0 at both ends, (bins − 1) × 0.3 in the middle. */
std::vector<float> smoothingWidths(int32_t bins);

/** Smooths each histogram by its bins' widths, raises it to 0.75 and sums it into a curve
 *  that ends in 1, one task per cell. A cell that gathered nothing gets the identity ramp. */
void buildTransferCurves(CellCurves& cells);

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
