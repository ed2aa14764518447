// engine/filters/GridCells.h: the cells of the grid equalisation: each cell's lightness
// histogram from a soft window around its centre, clipped, smoothed and summed into the
// cell's transfer curve.
#pragma once

#include <cstddef>
#include <cstdint>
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

/** Columns and rows of the grid. */
struct GridCounts {
  int32_t nx = 0;
  int32_t ny = 0;
};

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

}  // namespace xkral
