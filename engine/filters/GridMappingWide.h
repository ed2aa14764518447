// engine/filters/GridMappingWide.h: the grid equalisation's pixel mapping eight pixels at a
// time where the processor has AVX2.
//
// Each pixel: its HSL colour, the bilinear blend of its four cells' curves at its lightness,
// the saturation correction and the power, the faces kept, and back to RGB; the same
// operations in the same order as the per-pixel mapping in GridHistogram.cpp, so the same
// bits (tests compare both).
#pragma once

#include <cstdint>

#include "engine/filters/PowerTable.h"
#include "engine/image/ImageData.h"

namespace xkral {

/** Where a column of the input falls between the grid's cell columns: the left column and
 *  the right one's weight. */
struct ColumnTap {
  int32_t x0;
  float a;
};

/** What one row's mapping needs. row1 is row0 where the lower row's weight b is 0. */
struct GridRowMapping {
  const PixelRGB<float>* in = nullptr;
  PixelRGB<float>* out = nullptr;
  int32_t width = 0;
  const ColumnTap* columns = nullptr;
  const float* row0 = nullptr;  // the curves of the cells above the row, bins each
  const float* row1 = nullptr;  // below it
  float b = 0.f;
  int32_t bins = 0;
  float binScale = 0.f;
  float inv = 1.f;                    // 1 / the largest channel value
  float saturationCorrectionL = 0.f;  // ls
  const PowerTable* saturationPower = nullptr;
  const float* faceMask = nullptr;  // this row's mask values, or none
  int32_t faceMode = 0;             // with a mask: 20 also keeps the faces' lightness
  const float* packed = nullptr;    // this row's cells as packGridRow lays them out, or none
};

/** Floats per bin of a packed grid row: the bin and the one below it of the four cells
 *  around a pixel. */
constexpr int32_t kPackedBin = 8;

/** The curves of cell rows row0 and row1 (nx cells of bins each; row1 may be none) laid out
 *  for mapGridRowWide: for column x0 and bin k, at (x0 × bins + k) × kPackedBin, the values
 *  k − 1 and k of cells (x0, row0), (x0 + 1, row0), (x0, row1), (x0 + 1, row1); 0 for bin −1
 *  and for cells past the grid. One 8-float load then brings a pixel's four cells. */
void packGridRow(const float* row0, const float* row1, int32_t nx, int32_t bins, float* out);

/** Maps the row's first pixels, eight at a time, leaving at least one pixel at its end;
 *  returns how many it mapped (0 without AVX2 or with the switch off). */
int32_t mapGridRowWide(const GridRowMapping& m);

/** Whether mapGridRowWide runs (on where the processor has AVX2); tests turn it off. */
bool& gridMappingWide();

}  // namespace xkral
