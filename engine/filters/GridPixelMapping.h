// engine/filters/GridPixelMapping.h: the pixel step of the grid equalisation: each pixel's
// lightness through the bilinear blend of its four cells' curves, its saturation corrected
// where the lightness drops, faces protected, row by row.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/filters/GridCells.h"
#include "engine/filters/GridHistogram.h"
#include "engine/filters/GridMappingWide.h"
#include "engine/filters/PowerTable.h"
#include "engine/image/ImageData.h"

namespace xkral {

/** The column taps as CellCurves::bilinear derives them from the grid position. */
std::vector<ColumnTap> columnTaps(int32_t w, const GridMapping& map, int32_t nx);

/** packGridRow of every row of cells with the one below it (none below the last), for the
 *  eight-pixel mapping; none when it is not wanted or would be too large. */
std::unique_ptr<float[]> packedCellRows(const CellCurves& cells, bool wanted);

/** What mapping a row of source into target needs. */
struct GridPixelMapping {
  const ImageRGB& source;
  ImageRGB& target;
  const CellCurves& cells;
  const GridEqualisation& params;
  const PowerTable& saturationPower;
  const ColumnTap* columns;
  float inv;
  const float* packed;  // packGridRow of every cell row, one after another, or none


  /** Maps row y of source into target (or its diagnostic picture). */
  void row(int32_t y) const;
};

}  // namespace xkral
