// engine/filters/GuidedFilterRows.h: the self-guided plane filter over a sliding band of rows.
//
// The same filter as guidedFilterPlane (engine/filters/GuidedFilter.h), bit for bit, without
// any picture-sized plane: the input is asked for row by row from the top, the box means run
// down the picture with the same running sums in the same column strips, and only the rows
// that the windows still reach are kept (about 2r + 66 rows of three planes). Finished rows are
// handed out in order from the top.
#pragma once

#include <cstdint>
#include <functional>

namespace xkral {

/** Fills row y (width floats) of the input. Called once per row, in ascending order of bands,
 *  for several rows at once from the parallel workers. */
using GuidedRowSource = std::function<void(int32_t y, float* row)>;
/** Takes row y (width floats) of the result. Called once per row, for several rows at once
 *  from the parallel workers, always after the source has given every row up to y. */
using GuidedRowSink = std::function<void(int32_t y, const float* row)>;

/** guidedFilterPlane of the rows the source gives, handed to the sink. A sink may write
 *  where the source reads rows at or above the row it gets: no row is read twice. */
void guidedFilterRows(int32_t width, int32_t height, float radius, float eps, const GuidedRowSource& source,
                      const GuidedRowSink& sink);

}  // namespace xkral
